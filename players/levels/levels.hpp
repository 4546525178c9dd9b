#pragma once

// The decisions of the Easy and Strong levels, from an observation alone.
#include "players/levels/choice.hpp"
#include "players/levels/observation.hpp"

namespace ki {

// A beginner: takes what raises its hand, but now and then keeps a weaker card, knocks early or
// late, and judges the first turn by a rough feeling. Never an absurd move: it never makes its
// hand worse by an exchange, never knocks below 21 (unless nothing else can end the round), and
// never misses 31 in one move.
Choice EasyChoice(const Observation& o);

// Thinks ahead: deals the cards it has not seen in many ways consistent with what it saw (a
// computer seat's hand must explain its last turn by the Normal procedure), plays
// every action forward with the rules and the Normal procedure for everybody, and takes the one
// that loses a life least often, then the one that costs the others most lives.
struct StrongSearch {
    int samples = 256; // more win little: 300 and 500 play alike
    int turn_cap = 40; // turns played forward before the round is judged as it lies
};
Choice StrongChoice(const Observation& o, const StrongSearch& search = {});

// The same hash of an observation seeds every random choice made from it, so that equal
// observations give equal decisions.
std::uint64_t ObservationHash(const Observation& o);

} // namespace ki
