#pragma once

#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "services/recording.hpp"
#include "table/main.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Holds the table at the start of a turn (nobody plays), so a test can set hands and lives and
// run the round end on a real table; counts the round ends and game ends it sees.
struct HoldAtTurn : TableObserver {
    bool hold = true;
    std::vector<int> turns;
    std::vector<std::int64_t> turnTimes;
    int roundEnds = 0;
    int gameEnds = 0;
    engine::Engine* eng = nullptr;

    bool PlayTurn(main&, int seat) override {
        turns.push_back(seat);
        turnTimes.push_back(eng->now());
        return hold;
    }
    void OnRoundEnd(const main&) override { ++roundEnds; }
    void OnGameEnd(const main&) override { ++gameEnds; }
};

// One engine on the virtual clock with the game scene, the store in memory and recording
// game services and usage analytics.
struct RoundFixture {
    explicit RoundFixture(int opponents, std::uint64_t seed = 11);
    // Loads the game scene and runs it until the first turn is held. False when no turn came.
    bool LoadToFirstTurn(std::int64_t max_ms = 20000);
    main& table();
    std::string Saved();

    // Gives seat s (0 the human, 1..4 the computers) a hand worth scores[s] from the deck tables
    // as table start sets them; a score of 0 leaves the seat without cards.
    void GiveHands(const std::array<float, 5>& scores);
    // The lives of seats 0..4 as the round end reads them offline.
    std::array<int, 5> Lives();
    void SetLives(const std::array<int, 5>& lives);
    std::array<std::string, 5> Lines();

    engine::Engine eng;
    RecordingGameServices services;
    RecordingAnalytics usage;
    HoldAtTurn observer;
};

engine::EngineOptions QuietOptions(std::uint64_t seed);
