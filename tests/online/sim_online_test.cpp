// The simulator's online games: whole games among scripted people through a server of the
// run's own, every hand-over compared on every peer.
#include "tools/sim/online_runner.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Case {
    const char* name;
    int peers;
    bool fill;
    int games;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class OnlineSim : public ::testing::TestWithParam<Case> {};

TEST_P(OnlineSim, WholeGamesEndWithAgreeingTables) {
    sim::Options o;
    o.online = true;
    o.games = GetParam().games;
    o.seed = 11;
    o.peers = GetParam().peers;
    o.fill = GetParam().fill;
    sim::OnlineRunner runner(o);
    const sim::OnlineSummary s = runner.Run();
    std::string problems;
    for (const auto& p : runner.Problems())
        problems += p + "\n";
    EXPECT_EQ(s.base.games, o.games);
    EXPECT_EQ(s.base.stuck, 0) << problems;
    EXPECT_EQ(s.disagreements, 0) << problems;
    EXPECT_EQ(s.base.invariant_violations, 0) << problems;
    EXPECT_GT(s.base.rounds, o.games);
    int wins = 0;
    for (int w : s.base.wins_by_seat)
        wins += w;
    EXPECT_EQ(wins, o.games) << "every game has one winner";
    EXPECT_TRUE(s.ok());
}

INSTANTIATE_TEST_SUITE_P(Rooms, OnlineSim,
                         // Two games: the way back to the menu and into the next one too.
                         ::testing::Values(Case{"TwoPeople", 2, false, 2},
                                           Case{"TwoPeopleAndComputers", 2, true, 1},
                                           Case{"FourPeople", 4, false, 1}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
