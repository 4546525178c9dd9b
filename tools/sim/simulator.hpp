#pragma once

#include "tools/sim/options.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

struct Summary {
    int games = 0; // played to their end or until found stuck
    int rounds = 0;
    long turns = 0;
    std::vector<int> wins_by_seat; // seat 0 the scripted player, then the computer seats
    int stuck = 0;
    int invariant_violations = 0;
    double virtual_seconds = 0;
    double cpu_seconds = 0;
    double games_per_cpu_second = 0;
    // With levels per seat: the levels, and the time of every Strong decision.
    std::vector<ki::Level> levels;
    std::vector<std::int64_t> strong_nanos;

    bool ok() const { return stuck == 0 && invariant_violations == 0; }
    nlohmann::ordered_json ToJson() const;
};

class Runner;

// Plays offline games one after another on the real game scene and the virtual clock: seat 0
// by taps, the computer seats by their own controller. Checks the cards after every move and,
// when asked, that a reloaded scene resumes the saved turn exactly.
class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // `progress(done, total)` after every game.
    Summary Run(const std::function<void(int, int)>& progress = {});
    // Every stuck game and broken invariant, one line each, with the game's seed.
    const std::vector<std::string>& Problems() const;

private:
    std::unique_ptr<Runner> runner_;
};

} // namespace sim
