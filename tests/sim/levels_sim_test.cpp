// Games with a level at every seat, seat 0 included: they end cleanly under every rule set and
// with resumes, the summary names the levels and times the Strong decisions, and bad level lists
// are refused.
#include "tools/sim/level_play.hpp"
#include "tools/sim/simulator.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

namespace {

using L = ki::Level;

// levels[i] belongs to seat i, so the length of the list is also the number of seats, and a list
// of five makes four opponents.
struct Case {
    const char* name;
    std::vector<L> levels;
    std::map<std::string, std::string> rules;
    int resume_every;
};

class LevelRun : public ::testing::TestWithParam<Case> {};

TEST_P(LevelRun, GamesEndCleanly) {
    const Case& c = GetParam();
    sim::Options o;
    o.games = 8;
    o.opponents = static_cast<int>(c.levels.size()) - 1;
    o.seed = 11;
    o.levels = c.levels;
    o.rules = c.rules;
    o.resume_every = c.resume_every;
    sim::Simulator s(o);
    const sim::Summary r = s.Run();
    for (const auto& p : s.Problems())
        ADD_FAILURE() << p;
    EXPECT_TRUE(r.ok());
    // Each game must have exactly one winner, so the wins of all seats add up to o.games.
    EXPECT_EQ(std::accumulate(r.wins_by_seat.begin(), r.wins_by_seat.end(), 0), 8);
    const bool strong = std::find(c.levels.begin(), c.levels.end(), L::Strong) != c.levels.end();
    EXPECT_EQ(r.strong_nanos.empty(), !strong);
    const auto j = r.ToJson();
    // Stops here if the key is missing, because j is const and nlohmann's const operator[] must
    // not be asked for a key that does not exist.
    ASSERT_TRUE(j.contains("levels"));
    EXPECT_EQ(j["levels"].size(), c.levels.size());
    EXPECT_EQ(j["wins_ci95"].size(), c.levels.size());
    EXPECT_TRUE(j["strong_decision_ms"].contains("p99"));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelRun,
    ::testing::Values(
        Case{"strong_seat0", {L::Strong, L::Normal, L::Normal, L::Normal}, {}, 0},
        Case{"every_level", {L::Easy, L::Strong, L::Normal, L::Easy, L::Strong}, {}, 0},
        Case{"two_strong", {L::Strong, L::Strong}, {}, 0},
        Case{"rules_off", {L::Strong, L::Easy, L::Normal}, {{"FEUER", "0"}, {"SCHIEBEN", "0"}}, 0},
        Case{"lowest_above_20", {L::Normal, L::Strong, L::Easy}, {{"SpezialPlayerLost", "1"}}, 0},
        Case{"resumed", {L::Easy, L::Strong, L::Normal, L::Strong}, {}, 5}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LevelList, OneLevelPerSeat) {
    EXPECT_EQ(sim::ParseLevels("strong,normal,easy", 3),
              (std::vector<L>{L::Strong, L::Normal, L::Easy}));
    EXPECT_THROW(sim::ParseLevels("strong,normal", 3), std::invalid_argument);
    EXPECT_THROW(sim::ParseLevels("strong,hard,normal", 3), std::invalid_argument);
    EXPECT_THROW(sim::ParseLevels("", 1), std::invalid_argument);
}

TEST(LevelFigures, WilsonIntervalAndQuantiles) {
    // With p = 0.4, n = 1000 and z = 1.96 the centre is 0.40192 / 1.00384 = 0.4004 and the half
    // width 0.0303, which gives 0.3701 and 0.4307.
    const auto [lo, hi] = sim::Wilson95(400, 1000);
    EXPECT_NEAR(lo, 0.3700, 0.0005);
    EXPECT_NEAR(hi, 0.4307, 0.0005);
    // No win in 50 games puts the lower bound at zero, but the upper one stays at about 0.071.
    const auto [z0, z1] = sim::Wilson95(0, 50);
    EXPECT_NEAR(z0, 0.0, 1e-12);
    EXPECT_GT(z1, 0.0);
    // v holds 1 to 100 in order, so quantile q is the value 100 * q. 1.0 must give the last
    // element, not one past it, and an empty list gives 0.
    std::vector<std::int64_t> v(100);
    std::iota(v.begin(), v.end(), 1);
    EXPECT_EQ(sim::Quantile(v, 0.5), 50);
    EXPECT_EQ(sim::Quantile(v, 0.99), 99);
    EXPECT_EQ(sim::Quantile(v, 1.0), 100);
    EXPECT_EQ(sim::Quantile({}, 0.5), 0);
}

} // namespace
