#pragma once

// What one peer's table holds, read at a quiet moment to compare the peers of an online game:
// the online tests and the simulator's online games compare the same things the same way.

#include <array>
#include <string>
#include <vector>

class main;

namespace online {

// Online there is no seat 0: seats are 1..4.
bool ComputerSeat(const main& t, int seat);
// A seat's cards as this peer's table holds them: its own human's in the controller, a
// computer's in its record, everybody else's in the seat's array. {-1, -1, -1} for a computer
// seat without its record.
std::array<int, 3> SeatCards(const main& t, int seat);
// A computer's lives from its record (-1 without one), anybody else's from the seat's entry.
int SeatLives(const main& t, int seat);

struct TableState {
    // Whose table it is: not compared.
    int seat = 0;
    bool master = false;

    std::vector<std::string> cards;            // the card objects by deck index
    std::array<std::array<int, 3>, 4> hands{}; // by seat 1..4
    std::array<int, 3> mid{};
    std::vector<int> used;
    std::array<int, 4> lives{}; // by seat 1..4
    int PlayerLived = 0, playerturnnumber = -1, Topcard = 0, Round = 0;
    bool GameEnd = false;

    // Read on the table's own thread.
    static TableState Of(const main& t);
    // One table then and now; two peers' tables are compared with Differences.
    friend bool operator==(const TableState&, const TableState&) = default;
};

// The fields in which two tables differ, in words, comma-separated; empty when they agree.
std::string Differences(const TableState& a, const TableState& b);
// Every compared field, in words, for a failure message.
std::string Describe(const TableState& s);

// The cards a table shows elsewhere than it holds them, in words; empty when every card lies
// where the table says: a hand's at its seat, the middle's at their places, any other at the
// deck or at the used place. Read on the table's own thread.
std::vector<std::string> Misplaced(const main& t);

} // namespace online
