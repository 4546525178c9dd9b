#pragma once

// What a person at the table could know at a computer seat's turn, and nothing more: its own
// hand, the middle, the cards seen moving face up, the lives and the counters everybody sees.
// The Easy and Strong levels decide from this alone; it holds no other hand and no deck order,
// so a decision built on it cannot peek.
#include "players/levels/cards.hpp"
#include "players/levels/choice.hpp"

#include <array>
#include <cstdint>

namespace ki {

inline constexpr int kSeats = 5; // seat 0 and the four computer seats

// The cards seen moving face up in the current deal, kept by the table for everybody alike:
// a card taken from the middle is known to be in the taker's hand until it comes back; a middle
// cleared after a row of passes goes to the used pile.
// Each seat's last turn as everybody saw it: the middle and the counters it began with and what
// it did. Kept for turns that began with the middle face up.
struct SeenTurn {
    bool known = false; // the turn is over and what it did is known
    Hand mid{kNoCard, kNoCard, kNoCard};
    bool knocked = false; // somebody had knocked before it
    int passes = -1;
    int lived = 0;
    int round = 0;
    Move move = Move::Pass;
    CardSet took = 0, gave = 0;

    friend bool operator==(const SeenTurn&, const SeenTurn&) = default;
};

inline constexpr std::size_t kEarlierTurns = 3;

// The counters everybody sees at a turn start.
struct SeenCounters {
    int knocker = -1;
    int passes = -1;
    int lived = 0;
    int round = 0;
};

struct PublicRecord {
    std::array<CardSet, kSeats> held{};
    CardSet gone = 0;
    CardSet lastMid = 0; // the middle at the last turn start, 0 when it lay face down
    int lastSeat = -1;
    std::array<SeenTurn, kSeats> last{};
    // The turns before the last, the later first.
    std::array<std::array<SeenTurn, kEarlierTurns>, kSeats> earlier{};

    // A turn of `seat` begins with `mid` (face down in the round's first turn).
    void TurnStarts(int seat, const Hand& mid, bool firstTurn, const SeenCounters& c = {});
    // The middle is cleared after a row of passes; its cards go to the used pile.
    void MiddleCleared(const Hand& mid);
};

struct Observation {
    Hand hand{};
    Hand mid{kNoCard, kNoCard, kNoCard}; // face down in the round's first turn
    int me = -1;
    std::array<int, kSeats> lives{-1, -1, -1, -1, -1}; // -1: nobody in the game there
    int knocker = -1;
    int passes = -1;
    int lived = 0;
    int round = 0;
    bool first_turn = false;
    bool fire = true;             // three aces count 33
    bool new_middles = true;      // a row of passes brings a new middle
    bool lowest_above_20 = false; // the alternative round end
    bool online = false;
    // Cards known in each seat's hand (never the own seat), and seen on the used pile.
    std::array<CardSet, kSeats> held{};
    CardSet gone = 0;
    // Each seat's last turn, and which seats are computer players (whose procedure is known).
    std::array<SeenTurn, kSeats> last{};
    std::array<std::array<SeenTurn, kEarlierTurns>, kSeats> earlier{};
    std::array<bool, kSeats> computer{};
    int deck_left = 0;       // cards on the stack
    bool reshuffled = false; // the used pile has been shuffled into the stack once already

    friend bool operator==(const Observation&, const Observation&) = default;
    TurnState Turn() const {
        return {hand, mid, first_turn, knocker != -1, passes, lived, round, fire};
    }
    // Everybody has passed a whole circle and no new middle can come: only a knock can end the
    // round now.
    bool Stalled() const {
        return !first_turn && knocker == -1 && (!new_middles || (reshuffled && deck_left <= 0)) &&
               passes >= lived - 1;
    }
    // Every card this seat has not seen: in other hands, on the stack or on the used pile.
    CardSet Unseen() const;
};

} // namespace ki
