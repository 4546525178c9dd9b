// The level of the computer players in the store: the option at a game's start decides, the
// running game keeps it under a key of its own beside an unchanged saved-game record, and a store
// without that key resumes at Normal.
#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "players/PlayerKI.hpp"
#include "players_fixture.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

namespace keys = settings::keys;

struct Stored {
    std::optional<int> level;     // "KILevel"
    std::optional<int> gameLevel; // "KIGameLevel"
    std::string saveGame;
};

// The game scene started on a store laid out beforehand, run to its first saved turn.
struct Game {
    engine::Engine eng;

    static engine::EngineOptions Options() {
        engine::EngineOptions o = QuietOptions(5);
        o.skip_idle_frames = true;
        return o;
    }

    explicit Game(const Stored& s) : eng(Options()) {
        auto& store = eng.store();
        if (s.level) settings::write(store, keys::KILevel, *s.level);
        if (s.gameLevel) settings::write(store, keys::KIGameLevel, *s.gameLevel);
        settings::write(store, keys::SaveGame, s.saveGame);
        eng.register_scene(kMenuSceneIndex, "Menu", [](engine::Scene&) {});
        RegisterGameScene(eng, 3, {});
        eng.load_scene_now(kGameSceneIndex);
    }
    main& T() { return *FindTable(*eng.scene()); }
    std::string Saved() { return settings::read(eng.store(), keys::SaveGame); }
    bool RunToSavedTurn() {
        return eng.run_until([this] { return !Saved().empty(); }, 120'000);
    }
    // The level of every computer seat in the game.
    std::vector<ki::Level> Levels() {
        std::vector<ki::Level> out;
        for (const auto& p : T().Player)
            if (p && p->Lives >= 0) out.push_back(p->Level);
        return out;
    }
};

TEST(LevelsInTheStore, AFreshGameKeepsTheChosenLevelAndTheRecordStaysAsItWas) {
    Game normal({std::nullopt, std::nullopt, ""});
    ASSERT_TRUE(normal.RunToSavedTurn());
    EXPECT_EQ(normal.Levels(), std::vector<ki::Level>(3, ki::Level::Normal));
    EXPECT_EQ(settings::read(normal.eng.store(), keys::KIGameLevel), 1);

    for (int level : {0, 2}) {
        SCOPED_TRACE(level);
        Game g({level, std::nullopt, ""});
        ASSERT_TRUE(g.RunToSavedTurn());
        EXPECT_EQ(g.Levels(), std::vector<ki::Level>(3, static_cast<ki::Level>(level)));
        EXPECT_EQ(settings::read(g.eng.store(), keys::KIGameLevel), level);
        // The same deal saves the same record, field for field, whatever the level.
        EXPECT_EQ(g.Saved(), normal.Saved());
    }
}

TEST(LevelsInTheStore, AResumedGamePlaysAtTheLevelItStartedWith) {
    Game started({2, std::nullopt, ""});
    ASSERT_TRUE(started.RunToSavedTurn());
    const std::string record = started.Saved();

    struct Case {
        const char* what;
        Stored store;
        ki::Level expected;
    };
    const Case cases[] = {
        {"started Strong, the option changed to Easy since", {0, 2, record}, ki::Level::Strong},
        {"started Easy", {2, 0, record}, ki::Level::Easy},
        {"a store from before the levels", {2, std::nullopt, record}, ki::Level::Normal},
        {"a stored level no game knows", {std::nullopt, 9, record}, ki::Level::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game g(c.store);
        g.eng.run_for(50);
        ASSERT_TRUE(g.T().ResumGame || !g.Saved().empty()) << "the game did not resume";
        EXPECT_EQ(g.Levels(), std::vector<ki::Level>(3, c.expected));
        // Resuming writes no level: the key stays as the game's start left it.
        if (c.store.gameLevel) {
            EXPECT_EQ(settings::read(g.eng.store(), keys::KIGameLevel), *c.store.gameLevel);
        }
    }
}

TEST(LevelsInTheStore, OnlineTheMastersChosenLevelPlaysTheComputerSeats) {
    PlayersTable f;
    // The offline game started before the option was set: it keeps Normal.
    settings::write(f.eng.store(), keys::KILevel, 2);
    f.t->OnlineGame = false;
    EXPECT_EQ(PlayerKI(f.t).Level, ki::Level::Normal);
    // Online nothing is resumed: the computer seats play the master's chosen level.
    f.t->OnlineGame = true;
    EXPECT_EQ(PlayerKI(f.t).Level, ki::Level::Strong);
    settings::write(f.eng.store(), keys::KILevel, 0);
    EXPECT_EQ(PlayerKI(f.t).Level, ki::Level::Easy);
}

} // namespace
