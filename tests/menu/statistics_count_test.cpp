// The statistics' counters at the end of an offline game on a real table: the games played and
// the run of wins.
#include "tests/common/table_scene.hpp"

#include "settings/keys.hpp"

#include <gtest/gtest.h>

namespace {
namespace keys = settings::keys;

struct CountCase {
    bool won;
    int gamesBefore, streakBefore, bestBefore; // -1: not stored
    int gamesAfter, streakAfter, bestAfter;
};

class GameEndCounters : public ::testing::TestWithParam<CountCase> {};

TEST_P(GameEndCounters, CountTheGameAndTheRunOfWins) {
    const auto& c = GetParam();
    RoundFixture f(1);
    auto& store = f.eng.store();
    if (c.gamesBefore >= 0) settings::write(store, keys::OfflineGames, c.gamesBefore);
    if (c.streakBefore >= 0) settings::write(store, keys::WinStreak, c.streakBefore);
    if (c.bestBefore >= 0) settings::write(store, keys::BestWinStreak, c.bestBefore);
    ASSERT_TRUE(f.LoadToFirstTurn());
    // The human's last opponent has no life left; the lower hand loses.
    f.SetLives({c.won ? 3 : 0, c.won ? 0 : 2, -1, -1, -1});
    f.table().PlayerLived = 2;
    f.GiveHands(c.won ? std::array<float, 5>{30, 20, 0, 0, 0}
                      : std::array<float, 5>{20, 30, 0, 0, 0});
    f.table().EndRound(false);
    ASSERT_EQ(f.observer.gameEnds, 1);
    EXPECT_EQ(settings::read(store, keys::OfflineGames), c.gamesAfter);
    EXPECT_EQ(settings::read(store, keys::WinStreak), c.streakAfter);
    EXPECT_EQ(settings::read(store, keys::BestWinStreak), c.bestAfter);
    EXPECT_EQ(settings::read(store, keys::OnlineGames), -1); // an offline game only
}

INSTANTIATE_TEST_SUITE_P(Menu, GameEndCounters,
                         ::testing::Values(CountCase{true, -1, -1, -1, 1, 1, 1},
                                           CountCase{false, -1, -1, -1, 1, 0, 0},
                                           CountCase{true, 7, 2, 2, 8, 3, 3},
                                           CountCase{true, 7, 2, 5, 8, 3, 5},
                                           CountCase{false, 7, 4, 5, 8, 0, 5}));

} // namespace
