#pragma once

// The game scene on one engine, for the tests of the offline table: the virtual clock, the store
// in memory, the log quiet; an observer of the test's own sees (and may play) the turns.

#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "services/recording.hpp"
#include "table/main.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// An engine on the virtual clock seeded with `seed`, English, logging only warnings and worse,
// and only to its own log.
engine::EngineOptions QuietOptions(std::uint64_t seed);

// Registers the game scene on `eng`, built with `hooks`, for `opponents` computer players.
void RegisterGameScene(engine::Engine& eng, int opponents, const GameSceneHooks& hooks);

// The table of the scene loaded on `eng`.
main& TableOf(engine::Engine& eng);

// Records what the table does and lets a test play seats with small stand-ins.
struct Recorder : TableObserver {
    engine::Engine* eng = nullptr;
    std::vector<int> turns;
    std::vector<int> openings;
    std::vector<std::pair<int, std::int64_t>> finished; // card, engine ms
    std::vector<std::string> faults;
    int newmids = 0;
    int reshuffles = 0;
    std::size_t usedAtReshuffle = 0;
    std::function<bool(main&, int)> play;
    std::function<bool(main&, int)> next;

    void OnOpening(const main& t) override { openings.push_back(t.playerturnnumber); }
    void OnTurn(const main&, int seat) override { turns.push_back(seat); }
    void OnNewMid(const main& t, bool reshuffled) override {
        ++newmids;
        if (reshuffled) {
            ++reshuffles;
            usedAtReshuffle = t.UsedCardMixlist.size();
        }
    }
    void OnMoveFinished(const main& t, int card) override {
        finished.emplace_back(card, eng->now());
        std::string why;
        if (!t.CardsConsistent(&why)) faults.push_back(why);
    }
    bool PlayTurn(main& t, int seat) override { return play && play(t, seat); }
    bool ContinueTurn(main& t, int seat) override { return next && next(t, seat); }
};

// The whole table playing: deal, turns and card moves, seats played by the Recorder's stand-ins.
struct TableFixture {
    explicit TableFixture(int opponents, std::uint64_t seed = 7);
    void Load();
    main& table();
    engine::Engine eng;
    Recorder rec;
};

// A stand-in that passes every turn, as the table counts passes.
bool PassTurn(main& t, int seat);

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

// The table held at a turn, with recording game services and usage analytics and the log
// captured: round ends, game ends and the saved game.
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
