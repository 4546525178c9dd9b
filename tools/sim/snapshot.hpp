#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

class main;

namespace sim {

// What a resume must bring back: the table at a turn start, as the saved turn record holds it.
struct TableSnapshot {
    bool GameHasStarted = false;
    std::array<int, 32> CardTyp{}, CardPoints{}, CardColor{};
    std::array<int, 32> order{}; // tags of the card objects in deck order
    int PlayerLived = 0, Playerinrowhaswipe = -1, TappedPlayer = -1, Playerstart = 0;
    int countofPlayer = 0;
    std::array<int, 5> lives{}; // by seat: the human, then the computer records
    int Round = 0, Topcard = 0, seat = -1;
    std::array<std::array<int, 3>, 5> hands{}; // by seat
    std::array<int, 3> mid{};
    bool NewMidCardMixed = false;
    std::vector<int> UsedCardMixlist;

    static TableSnapshot Of(const main& t);
    // Reads a turn record; nullopt (with the reason) when it is not one.
    static std::optional<TableSnapshot> FromRecord(const std::string& record, std::string* why);
    // The table after a resume: the restoring moves put the stored first and third middle
    // cards in each other's place.
    TableSnapshot Resumed() const;
};

// "" when equal, else the first difference in words.
std::string Difference(const TableSnapshot& want, const TableSnapshot& got);

} // namespace sim
