#pragma once

#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "table/main.hpp"
#include "tests/common/table_scene.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the table tells its observer, with the engine time of each event. By default the seat
// that gets the next turn does not play it, so a test sees exactly one turn and its hand-over.
struct Seen : TableObserver {
    engine::Engine* eng = nullptr;
    bool nextSeatPlays = false;
    std::vector<std::pair<int, std::int64_t>> turns; // seat, ms
    std::vector<std::pair<int, std::int64_t>> moves; // card, ms
    int roundEnds = 0;
    int gameEnds = 0;
    // Every finished move checks that each card lies in exactly one place.
    std::vector<std::string> misplaced;

    void OnTurn(const main&, int seat) override { turns.emplace_back(seat, eng->now()); }
    bool PlayTurn(main&, int) override { return !nextSeatPlays; }
    void OnMoveFinished(const main& t, int card) override {
        moves.emplace_back(card, eng->now());
        std::string why;
        if (checkCards && !t.CardsConsistent(&why)) misplaced.push_back(why);
    }
    void OnRoundEnd(const main&) override { ++roundEnds; }
    void OnGameEnd(const main&) override { ++gameEnds; }
    bool checkCards = false;
};

struct Rules {
    std::string feuer = "1";
    int pc = 0;
    int games = 0;
    std::string firstTime = "0";
};

// The game scene on a virtual clock with the deal stopped before its first card: the deck tables
// in their fixed order, every card at the deck, three computer opponents with three lives each.
// Tests lay hands and middle themselves and start one turn.
struct PlayersTable {
    explicit PlayersTable(const Rules& rules = {});

    engine::Engine eng;
    Seen seen;
    main* t = nullptr;
    playerControll* pc = nullptr;

    PlayerKI& Ki(int seat) { return *t->Player[static_cast<std::size_t>(seat - 1)]; }
    void Middle(std::array<int, 3> m);
    void KiHand(int seat, std::array<int, 3> h);
    void HumanHand(std::array<int, 3> h);
    std::array<int, 3> MiddleNow() const { return {t->midCard1, t->midCard2, t->midCard3}; }
    std::array<int, 3> KiHandNow(int seat) {
        return {Ki(seat).Card1, Ki(seat).Card2, Ki(seat).Card3};
    }
    static std::array<int, 3> HumanHandNow() {
        return {playerControll::Card1, playerControll::Card2, playerControll::Card3};
    }
    bool Playing(engine::GameObject* o) const;
    bool Knocked() const { return Playing(t->Tapped); }
    bool Passed() const { return Playing(t->Push); }
    float PanelScale() const;
    bool Click(const char* object) { return eng.click(object); }
    // Runs the clock to exactly `ms` engine milliseconds.
    void RunTo(std::int64_t ms) { eng.run_for(ms - eng.now()); }
};
