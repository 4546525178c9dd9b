/*
 * Sets up engines that play the game scene for table tests, and reads or changes the table in the
 * middle of a round. A fixture's constructor only registers the scene, with hooks that point at
 * the fixture's own members; the scene must be loaded before table() is called, as the table is
 * looked up in the scene the engine has at that moment. Seat 0, the human, keeps its cards and
 * lives in playerControll itself, the other seats in the table's Player array, so seat s is
 * Player[s - 1].
 */
#include "tests/common/table_scene.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"

#include <stdexcept>

engine::EngineOptions QuietOptions(std::uint64_t seed) {
    engine::EngineOptions o;
    o.platform.seed = seed;
    o.platform.language = engine::SystemLanguage::English;
    o.log_stderr = false;
    o.log_level = engine::LogLevel::Warning;
    return o;
}

void RegisterGameScene(engine::Engine& eng, int opponents, const GameSceneHooks& hooks) {
    settings::write(eng.store(), settings::keys::Player, opponents);
    eng.register_scene(kGameSceneIndex, "Game",
                       [hooks](engine::Scene& s) { BuildGameScene(s, hooks); });
}

main& TableOf(engine::Engine& eng) {
    return *FindTable(*eng.scene());
}

TableFixture::TableFixture(int opponents, std::uint64_t seed) : eng(QuietOptions(seed)) {
    // Set before a scene can load, because the recorder asks this engine for the time whenever a
    // move finishes.
    rec.eng = &eng;
    GameSceneHooks hooks;
    hooks.observer = &rec;
    RegisterGameScene(eng, opponents, hooks);
}

void TableFixture::Load() {
    eng.load_scene_now(kGameSceneIndex);
}

main& TableFixture::table() {
    return TableOf(eng);
}

bool PassTurn(main& t, int) {
    // A pass counts only once GameHasStarted is set; the turn moves on in either case.
    if (t.GameHasStarted) ++t.Playerinrowhaswipe;
    t.NextPlayer(false);
    return true;
}

RoundFixture::RoundFixture(int opponents, std::uint64_t seed) : eng(QuietOptions(seed)) {
    observer.eng = &eng;
    eng.log().set_capture(true);
    GameSceneHooks hooks;
    hooks.services = &services;
    hooks.usage = &usage;
    hooks.observer = &observer;
    RegisterGameScene(eng, opponents, hooks);
}

bool RoundFixture::LoadToFirstTurn(std::int64_t max_ms) {
    // Turns from an earlier load would otherwise end the wait below at once.
    observer.turns.clear();
    eng.load_scene_now(kGameSceneIndex);
    return eng.run_until([this] { return !observer.turns.empty(); }, max_ms);
}

main& RoundFixture::table() {
    return TableOf(eng);
}

std::string RoundFixture::Saved() {
    return settings::read(eng.store(), settings::keys::SaveGame);
}
void RoundFixture::GiveHands(const std::array<float, 5>& scores) {
    main& t = table();
    main::ResetDeckTables(t.CardTyp, t.CardPoints, t.CardColor);
    std::array<bool, 32> used{};
    auto find = [&](float want) {
        // With a < b < c each set of three cards comes up once, and the first free one with
        // exactly this score is taken; marking its cards keeps them out of later seats' hands.
        for (int a = 0; a < 32; ++a)
            for (int b = a + 1; b < 32; ++b)
                for (int c = b + 1; c < 32; ++c) {
                    if (used[a] || used[b] || used[c]) continue;
                    if (t.HandValue(a, b, c) != want) continue;
                    used[a] = used[b] = used[c] = true;
                    return std::array<int, 3>{a, b, c};
                }
        throw std::invalid_argument("no free hand has that score");
    };
    for (int s = 0; s < 5; ++s) {
        // For a score of 0 these three -1 values are written to the seat.
        std::array<int, 3> h{-1, -1, -1};
        if (scores[s] != 0) h = find(scores[s]);
        if (s == 0) {
            playerControll::Card1 = h[0];
            playerControll::Card2 = h[1];
            playerControll::Card3 = h[2];
        } else {
            PlayerKI& p = *t.Player[s - 1];
            p.Card1 = h[0];
            p.Card2 = h[1];
            p.Card3 = h[2];
        }
    }
}

std::array<int, 5> RoundFixture::Lives() {
    main& t = table();
    return {playerControll::Lives, t.Player[0]->Lives, t.Player[1]->Lives, t.Player[2]->Lives,
            t.Player[3]->Lives};
}

void RoundFixture::SetLives(const std::array<int, 5>& lives) {
    main& t = table();
    playerControll::Lives = lives[0];
    for (int k = 0; k < 4; ++k)
        t.Player[k]->Lives = lives[k + 1];
}

std::array<std::string, 5> RoundFixture::Lines() {
    std::array<std::string, 5> out;
    for (int i = 0; i < 5; ++i)
        out[i] = table().PlatzText[i]->text;
    return out;
}
