/*
 * Brings the game scene to a still table on which a test can lay cards and start a single turn.
 * The constructor stores the rules, loads the scene, drops its scheduled work and resets the
 * table's state; the other methods then set or read that state.
 */
#include "players_fixture.hpp"

#include "settings/keys.hpp"

namespace {
engine::EngineOptions Options() {
    engine::EngineOptions o = QuietOptions(11);
    o.skip_idle_frames = true;
    return o;
}
} // namespace

PlayersTable::PlayersTable(const Rules& rules) : eng(Options()) {
    // The observer stamps turns and moves with eng->now(), so it needs the engine before the scene
    // can report to it.
    seen.eng = &eng;
    auto& store = eng.store();
    // Stored before the scene loads, so that anything read during loading already sees these
    // rules.
    settings::write(store, settings::keys::FEUER, rules.feuer);
    settings::write(store, settings::keys::PC, rules.pc);
    settings::write(store, settings::keys::Games, rules.games);
    settings::write(store, settings::keys::FirstTime, rules.firstTime);
    eng.register_scene(kMenuSceneIndex, "Menu", [](engine::Scene&) {});
    GameSceneHooks hooks;
    hooks.observer = &seen;
    RegisterGameScene(eng, 3, hooks);
    eng.load_scene_now(kGameSceneIndex);
    t = &TableOf(eng);
    pc = FindPlayerController(*eng.scene());
    // The deal waits before its first card; cancelling it leaves a table the test lays out.
    eng.scene()->scheduler().clear();
    main::ResetDeckTables(t->CardTyp, t->CardPoints, t->CardColor);
    t->GameHasStarted = true;
    // Not 0, which is the local player's own seat offline.
    t->TappedPlayer = -1;
    t->Playerinrowhaswipe = -1;
    t->Round = 0;
}

void PlayersTable::Middle(std::array<int, 3> m) {
    t->midCard1 = m[0];
    t->midCard2 = m[1];
    t->midCard3 = m[2];
}

void PlayersTable::KiHand(int seat, std::array<int, 3> h) {
    Ki(seat).Card1 = h[0];
    Ki(seat).Card2 = h[1];
    Ki(seat).Card3 = h[2];
}

void PlayersTable::HumanHand(std::array<int, 3> h) {
    playerControll::Card1 = h[0];
    playerControll::Card2 = h[1];
    playerControll::Card3 = h[2];
}

bool PlayersTable::Playing(engine::GameObject* o) const {
    // A null object or one without an Animation counts as not playing.
    auto* a = o ? o->get<engine::Animation>() : nullptr;
    return a && a->is_playing();
}

float PlayersTable::PanelScale() const {
    // -1 means there is no panel, as distinct from 0 for a hidden one.
    return playerControll::Control ? playerControll::Control->transform().local_scale().x : -1.0f;
}
