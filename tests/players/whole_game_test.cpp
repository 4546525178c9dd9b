// Whole games on the real table with the real computer seats: the local seat takes the middle
// card that improves its hand most, knocks at 26 or from its third turn of a round on, and
// continues after each round end.
#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "players_fixture.hpp"
#include "settings/keys.hpp"

#include <gtest/gtest.h>

namespace {

struct Game {
    engine::Engine eng;
    Seen seen;
    explicit Game(std::uint64_t seed, int opponents) : eng(Options(seed)) {
        seen.eng = &eng;
        seen.nextSeatPlays = true;
        seen.checkCards = true;
        eng.register_scene(kMenuSceneIndex, "Menu", [](engine::Scene&) {});
        GameSceneHooks hooks;
        hooks.observer = &seen;
        RegisterGameScene(eng, opponents, hooks);
        eng.load_scene_now(kGameSceneIndex);
    }
    static engine::EngineOptions Options(std::uint64_t seed) {
        engine::EngineOptions o;
        o.platform.seed = seed;
        o.log_stderr = false;
        o.log_level = engine::LogLevel::Warning;
        o.skip_idle_frames = true;
        return o;
    }
    bool PanelShown() {
        // The scene index is tested first, so Control is followed only while the game scene is the
        // current one. A panel at scale 1 or less counts as hidden.
        return eng.scene_index() == kGameSceneIndex && playerControll::Control &&
               playerControll::Control->transform().local_scale().x > 1.0f;
    }
    bool RoundEndShown() {
        // The table stays null outside the game scene, which makes the answer false there. The
        // scale must be exactly 1, so a panel at another scale does not count as shown yet.
        auto* t = eng.scene_index() == kGameSceneIndex ? FindTable(*eng.scene()) : nullptr;
        return t && t->RoundEndGameObject &&
               t->RoundEndGameObject->transform().local_scale().x == 1.0f;
    }
    void PlayOwnTurn(int ownTurns) {
        main& t = *FindTable(*eng.scene());
        if (!t.GameHasStarted) {
            ASSERT_TRUE(eng.click("SchiebenButton"));
            return;
        }
        const float now = playerControll::GetPoints();
        // ownTurns counts from 1 within a round. With 25 points the seat still swaps on its second
        // turn and knocks on its third, but while the button is inactive it goes on to look for a
        // swap instead.
        if (eng.scene()->find("KlopfenButton")->active() && (now >= 26 || ownTurns >= 3)) {
            ASSERT_TRUE(eng.click("KlopfenButton"));
            return;
        }
        std::array<int, 3> hand = PlayersTable::HumanHandNow();
        const std::array<int, 3> mid = {t.midCard1, t.midCard2, t.midCard3};
        // A swap has to beat the present hand: at 20 points, trades worth 20 are passed over, and
        // of two worth 24 the first one tried is kept.
        float best = now;
        int own = -1, take = -1;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                auto h = hand;
                h[static_cast<std::size_t>(i)] = mid[static_cast<std::size_t>(j)];
                const float v = t.HandValue(h[0], h[1], h[2]);
                if (v > best) {
                    best = v;
                    own = i;
                    take = j;
                }
            }
        if (own < 0) {
            ASSERT_TRUE(eng.click("SchiebenButton"));
            return;
        }
        // Indices count from 0 and the objects' names from 1: own 0 and take 2 click MyCard1, then
        // MidCard3.
        ASSERT_TRUE(eng.click("MyCard" + std::to_string(own + 1)));
        ASSERT_TRUE(eng.click("MidCard" + std::to_string(take + 1)));
    }
};

} // namespace

TEST(WholeGame, ComputerSeatsPlayUntilTheGameEnds) {
    for (int opponents = 1; opponents <= 4; ++opponents) {
        SCOPED_TRACE(testing::Message() << opponents << " opponents");
        Game g(static_cast<std::uint64_t>(40 + opponents), opponents);
        int ownTurns = 0;
        int lastRound = -1;
        // Two hours on the engine's clock, 7,200,000 ms. A game that runs longer leaves the loop
        // with gameEnds still 0 and fails the expectation after it.
        const std::int64_t limit = 2 * 3600 * 1000;
        while (g.seen.gameEnds == 0 && g.eng.now() < limit) {
            ASSERT_TRUE(
                g.eng.run_until([&] { return g.PanelShown() || g.RoundEndShown(); }, 120'000))
                << "the game stopped advancing at " << g.eng.now() << " ms";
            if (g.RoundEndShown()) {
                // After the last round the end-of-game buttons stand where the continue button
                // was: the way back to the menu is one of them.
                ASSERT_TRUE(g.eng.click(g.seen.gameEnds > 0 ? "GameEndToMenuButton" : "Continue"));
                continue;
            }
            // The -1 matches no count of ended rounds, so the first turn resets too. Without the
            // reset the seat would reach its third turn once and then knock at the first chance in
            // later rounds.
            if (g.seen.roundEnds != lastRound) {
                lastRound = g.seen.roundEnds;
                ownTurns = 0;
            }
            ++ownTurns;
            // A failed ASSERT inside PlayOwnTurn only returns from that method; the wrapper ends
            // the test as well.
            ASSERT_NO_FATAL_FAILURE(g.PlayOwnTurn(ownTurns));
        }
        EXPECT_EQ(g.seen.gameEnds, 1);
        EXPECT_GT(g.seen.roundEnds, 1);
        // front() is evaluated only when the list is not empty, because the message is built on
        // failure alone.
        EXPECT_TRUE(g.seen.misplaced.empty()) << g.seen.misplaced.front();
    }
}
