#pragma once

#include "tools/sim/options.hpp"
#include "tools/sim/simulator.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

struct OnlineSummary {
    // games, rounds, turns, stuck, invariant_violations and the times as offline; wins by the
    // online seats 1..4.
    Summary base;
    int peers = 0;
    // People who left for good (--leave-rate).
    int departures = 0;
    int disagreements = 0;
    // Connections lost (--drop-rate); of them, the places taken back, and the places given up
    // when the grace ran out (the game went on without them, as after a departure).
    int drops = 0;
    int rejoins = 0;
    int drop_departures = 0;
    // With a modified client: its kind, and the games won by its seat.
    Hostile hostile = Hostile::None;
    int hostile_wins = 0;

    bool ok() const { return base.ok() && disagreements == 0; }
    nlohmann::ordered_json ToJson() const;
};

// Plays online games headless: several scripted people, each a whole app (menu and game scene,
// its own networking session) on a thread of its own, go from the menu's online page through
// a private room's waiting room to the game's end and back, their clocks stepped together.
// After every hand-over every peer's table is compared with the master's.
class OnlineRunner {
public:
    explicit OnlineRunner(Options options);
    ~OnlineRunner();
    OnlineRunner(const OnlineRunner&) = delete;
    OnlineRunner& operator=(const OnlineRunner&) = delete;

    // `progress(done, total)` after every game.
    OnlineSummary Run(const std::function<void(int, int)>& progress = {});
    // Every stuck game, broken invariant and disagreement, one line each (the first
    // disagreement with both tables).
    const std::vector<std::string>& Problems() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace sim
