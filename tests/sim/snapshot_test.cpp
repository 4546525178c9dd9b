// The resume check reads the saved turn record itself: it must agree with the table that wrote
// it, and name the field when a record and a table differ.
#include "tools/sim/snapshot.hpp"

#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"

#include <gtest/gtest.h>

namespace {

// Holds the first turn: the table has just written its turn record.
struct FirstTurn : TableObserver {
    bool reached = false;
    bool PlayTurn(main&, int) override {
        reached = true;
        return true;
    }
};

struct SavedTurn : ::testing::Test {
    void SetUp() override {
        engine::EngineOptions o;
        o.platform.seed = 5;
        o.log_stderr = false;
        o.log_level = engine::LogLevel::Off;
        o.skip_idle_frames = true;
        eng = std::make_unique<engine::Engine>(o);
        settings::write(eng->store(), settings::keys::Player, 3);
        eng->register_scene(kGameSceneIndex, "Game", [this](engine::Scene& s) {
            GameSceneHooks h;
            h.observer = &hold;
            BuildGameScene(s, h);
        });
        eng->load_scene_now(kGameSceneIndex);
        ASSERT_TRUE(eng->run_until([this] { return hold.reached; }, 60000));
        record = settings::read(eng->store(), settings::keys::SaveGame);
    }
    main& table() { return *FindTable(*eng->scene()); }

    FirstTurn hold;
    std::unique_ptr<engine::Engine> eng;
    std::string record;
};

TEST_F(SavedTurn, RecordReadsBackAsTheTable) {
    std::string why;
    const auto saved = sim::TableSnapshot::FromRecord(record, &why);
    ASSERT_TRUE(saved) << why;
    EXPECT_EQ(sim::Difference(sim::TableSnapshot::Of(table()), *saved), "");
    EXPECT_EQ(saved->seat, table().playerturnnumber);
}

TEST_F(SavedTurn, ResumedMiddleHasItsEndsSwapped) {
    const auto now = sim::TableSnapshot::Of(table());
    const auto resumed = now.Resumed();
    EXPECT_EQ(resumed.mid[0], now.mid[2]);
    EXPECT_EQ(resumed.mid[1], now.mid[1]);
    EXPECT_EQ(resumed.mid[2], now.mid[0]);
    EXPECT_NE(sim::Difference(now, resumed), "");
}

TEST_F(SavedTurn, ADifferentFieldIsNamed) {
    // Field 143 is Topcard: change it and the comparison says so.
    std::vector<std::string> f;
    std::size_t at = 0;
    for (std::size_t comma; (comma = record.find(',', at)) != std::string::npos; at = comma + 1)
        f.push_back(record.substr(at, comma - at));
    ASSERT_GT(f.size(), 143u);
    f[143] = std::to_string(std::stoi(f[143]) - 1);
    std::string changed;
    for (const auto& x : f)
        changed += x + ",";
    const auto saved = sim::TableSnapshot::FromRecord(changed, nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(sim::Difference(sim::TableSnapshot::Of(table()), *saved).rfind("Topcard", 0), 0u);
}

TEST_F(SavedTurn, DamagedRecordsAreNotTurns) {
    std::string why;
    EXPECT_FALSE(sim::TableSnapshot::FromRecord("", &why));
    EXPECT_FALSE(sim::TableSnapshot::FromRecord(record.substr(0, record.size() / 2), &why));
    std::string letters = record;
    letters[2] = 'x';
    EXPECT_FALSE(sim::TableSnapshot::FromRecord(letters, &why));
    EXPECT_NE(why, "");
    // A round-end record ends with the kind "1": not a turn.
    table().SaveGame(true);
    EXPECT_FALSE(sim::TableSnapshot::FromRecord(
        settings::read(eng->store(), settings::keys::SaveGame), &why));
}

} // namespace
