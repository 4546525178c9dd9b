#pragma once

#include "players/levels/cards.hpp"

namespace ki {

enum class Move { ThirtyOne, ExchangeAll, Exchange, Knock, Pass };

// One turn's action. An exchange gives hand slot `own` for middle slot `mid`.
struct Choice {
    Move move = Move::Pass;
    int own = -1;
    int mid = -1;

    static constexpr Choice Of(Move m) { return {m, -1, -1}; }
    static constexpr Choice Swap(int own, int mid) { return {Move::Exchange, own, mid}; }
    friend constexpr bool operator==(const Choice&, const Choice&) = default;
};

const char* MoveName(Move m);

// What the table's own procedure looks at in a turn: its hand, the middle and a few counters.
struct TurnState {
    Hand hand{};
    Hand mid{};
    bool first_turn = false; // the round's first turn: the middle lies face down
    bool knocked = false;    // somebody has knocked already
    int passes = -1;         // passes in a row since the last exchange or knock, less one
    int lived = 0;           // seats still in the game
    int round = 0;
    bool fire = true; // three aces count 33
};

// The Normal level: the table's own decision procedure, step by step, as a pure function. A knock
// after somebody else's is a pass, as the table makes it.
Choice NormalChoice(const TurnState& s);

} // namespace ki
