#pragma once

// Where the table meets the levels: the one place that turns the table into an observation,
// reading only the cards that lie face up or in the seat's own hand.
#include "players/levels/level.hpp"
#include "players/levels/observation.hpp"

class main;
class PlayerKI;

namespace ki {

Observation Observe(const main& t, const PlayerKI& p);
// The same for any seat holding the cards at these table indexes (seat 0's too).
Observation Observe(const main& t, int seat, const std::array<int, 3>& hand);

// The level the table's computer seats play: online the master's chosen level, offline the
// level the running game was started with.
Level TableLevel(const main& t);
// An offline game starts: it keeps the chosen level for as long as it is resumed.
void KeepGameLevel(main& t);

// The table's public record of the deal, kept at every turn start and cleared middle.
void NoteTurnStart(main& t);
void NoteMiddleCleared(main& t);

} // namespace ki
