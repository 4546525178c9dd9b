#pragma once

// The simulator's seats at a level: seat 0 deciding as a computer player would, and the
// figures of a run with levels (win intervals, decision times).
#include "players/levels/level.hpp"
#include "players/levels/observation.hpp"
#include "tools/sim/seat_player.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace sim {

// Seat 0's choice at `level` from what it sees; a Strong decision's time is added to `nanos`.
Choice LevelChoice(ki::Level level, const ki::Observation& o, std::vector<std::int64_t>* nanos);

// The 95 % Wilson score interval of `wins` out of `games`.
std::pair<double, double> Wilson95(int wins, int games);

// The q-th quantile (0..1) of the values, nearest rank; 0 when there are none.
std::int64_t Quantile(std::vector<std::int64_t> values, double q);

// "wins_ci95", and with levels "levels" and "strong_decision_ms", for the summary.
void AddLevelFigures(nlohmann::ordered_json& out, const std::vector<int>& wins, int games,
                     const std::vector<ki::Level>& levels,
                     const std::vector<std::int64_t>& strong_nanos);

} // namespace sim
