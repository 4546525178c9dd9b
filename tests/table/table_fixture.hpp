#pragma once

#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "table/main.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// One engine with the game scene on a virtual clock, the store in memory.
struct TableFixture {
    explicit TableFixture(int opponents, std::uint64_t seed = 7);
    void Load();
    main& table();
    engine::Engine eng;
    Recorder rec;
};

// A stand-in that passes every turn, as the table counts passes.
bool PassTurn(main& t, int seat);
