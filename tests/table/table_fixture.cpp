/*
 * Builds an engine with a given seed and registers the game scene with the recorder as observer,
 * but leaves loading to Load, so a test can change settings and hooks first.
 */
#include "table_fixture.hpp"

#include "settings/keys.hpp"

namespace {
engine::EngineOptions Options(std::uint64_t seed) {
    engine::EngineOptions o;
    o.platform.seed = seed;
    o.platform.language = engine::SystemLanguage::English;
    o.log_stderr = false;
    o.log_level = engine::LogLevel::Warning;
    return o;
}
} // namespace

TableFixture::TableFixture(int opponents, std::uint64_t seed) : eng(Options(seed)) {
    rec.eng = &eng;
    settings::write(eng.store(), settings::keys::Player, opponents);
    eng.register_scene(kGameSceneIndex, "Game", [this](engine::Scene& s) {
        GameSceneHooks hooks;
        hooks.observer = &rec;
        BuildGameScene(s, hooks);
    });
}

void TableFixture::Load() { eng.load_scene_now(kGameSceneIndex); }

main& TableFixture::table() { return *FindTable(*eng.scene()); }

bool PassTurn(main& t, int) {
    // A pass before GameHasStarted, the opening one, is not counted in the row.
    if (t.GameHasStarted) ++t.Playerinrowhaswipe;
    t.NextPlayer(false);
    return true;
}
