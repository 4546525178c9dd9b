// The simulator's online games: whole games among scripted people through a server of the
// run's own (in process, or over sockets), every hand-over compared on every peer.
#include "tools/sim/online_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace {

struct Case {
    const char* name;
    int peers;
    bool fill;
    int games;
    bool sockets;
    double leave_rate = 0;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// What every run among these peers must show: all games played, none stuck, every table in
// agreement, no rule broken; the problems found, if any, are the message.
void ExpectClean(const sim::OnlineRunner& runner, const sim::OnlineSummary& s, int games) {
    std::string problems;
    for (const auto& p : runner.Problems())
        problems += p + "\n";
    EXPECT_EQ(s.base.games, games);
    EXPECT_EQ(s.base.stuck, 0) << problems;
    EXPECT_EQ(s.disagreements, 0) << problems;
    EXPECT_EQ(s.base.invariant_violations, 0) << problems;
}

class OnlineSim : public ::testing::TestWithParam<Case> {};

TEST_P(OnlineSim, WholeGamesEndWithAgreeingTables) {
    sim::Options o;
    o.online = true;
    o.games = GetParam().games;
    o.seed = 11;
    o.peers = GetParam().peers;
    o.fill = GetParam().fill;
    o.sockets = GetParam().sockets;
    o.leave_rate = GetParam().leave_rate;
    sim::OnlineRunner runner(o);
    const sim::OnlineSummary s = runner.Run();
    ExpectClean(runner, s, o.games);
    EXPECT_GT(s.base.rounds, o.games);
    if (o.leave_rate > 0) {
        EXPECT_GT(s.departures, 0);
    }
    int wins = 0;
    for (int w : s.base.wins_by_seat)
        wins += w;
    EXPECT_EQ(wins, o.games) << "every game has one winner";
    EXPECT_TRUE(s.ok());
}

INSTANTIATE_TEST_SUITE_P(Rooms, OnlineSim,
                         // Two games: the way back to the menu too.
                         ::testing::Values(Case{"TwoPeople", 2, false, 2, false},
                                           Case{"TwoPeopleAndComputers", 2, true, 1, false},
                                           Case{"FourPeople", 4, false, 1, false},
                                           Case{"FourPeopleSomeLeaving", 4, false, 4, false, 0.03},
                                           Case{"TwoPeopleOverSockets", 2, false, 2, true},
                                           Case{"FourPeopleOverSockets", 4, false, 1, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Games the soak once found broken, replayed alone. Departures seen by some tables before the
// master's round end and by others after: every table values the round over the seats the
// master had in play, and the ones gone already take their seat out again after it.
struct Replay {
    const char* name;
    int peers;
    bool fill;
    const char* rules; // FEUER, SCHIEBEN, SpezialPlayerLost
    std::uint64_t seed;
    double drop_rate = 0;
};

void PrintTo(const Replay& r, std::ostream* os) {
    *os << r.name;
}

class FoundBySoak : public ::testing::TestWithParam<Replay> {};

TEST_P(FoundBySoak, PlaysCleanly) {
    const Replay r = GetParam();
    sim::Options o;
    o.online = true;
    o.games = 1;
    o.seed = r.seed;
    o.peers = r.peers;
    o.fill = r.fill;
    o.leave_rate = 0.03;
    o.drop_rate = r.drop_rate;
    o.speed = 0.5f;
    const char* names[3] = {"FEUER", "SCHIEBEN", "SpezialPlayerLost"};
    for (int k = 0; k < 3; ++k)
        o.rules[names[k]] = std::string(1, r.rules[k]);
    sim::OnlineRunner runner(o);
    ExpectClean(runner, runner.Run(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Departures, FoundBySoak,
    ::testing::Values(
        // A departure seen before the announcement by the others, not by the master.
        Replay{"GoneBeforeTheRoundEndHereOnly", 4, true, "000", 55000500},
        Replay{"GoneBeforeTheRoundEndThreeLeaving", 4, false, "000", 43001112},
        // The last one left alone ends the round here without an announcement: nothing of an
        // older announcement is valued again.
        Replay{"LeftAloneAfterAnOldAnnouncement", 4, false, "100", 27000170},
        // The last other player leaves during the master's hand-over: the game is over, and no
        // turn is given after it.
        Replay{"NoTurnAfterTheGameHasEnded", 4, true, "100", 70005011},
        // The master loses his connection in his own exchange, right after another player's
        // departure: the state he sent for it had his middle without his hand.
        Replay{"MasterDropsInHisExchangeAfterADeparture", 3, false, "010", 927001358, 0.02},
        Replay{"MasterDropsInHisExchangeAmongComputers", 3, true, "000", 9409, 0.02},
        // The new master loses his connection while he waits to take the turn over: the one
        // after him plays the computer seat's turn, and he does not.
        Replay{"NewMasterCutOffBeforeTheComputersTurn", 3, true, "000", 964, 0.02}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// One modified client at the table, the last person (never the master), for every way it
// misbehaves: the honest tables still agree, no game stops, nothing they log is more than the
// refusal of what it sent, and it wins no more than an honest seat.
struct Attack {
    const char* name;
    sim::Hostile hostile;
    int peers;
    bool fill;
};

void PrintTo(const Attack& a, std::ostream* os) {
    *os << a.name;
}

class ModifiedClient : public ::testing::TestWithParam<Attack> {};

TEST_P(ModifiedClient, GainsNothingAndStopsNothing) {
    const Attack a = GetParam();
    sim::Options o;
    o.online = true;
    o.games = 4;
    o.seed = 1;
    o.peers = a.peers;
    o.fill = a.fill;
    // The same games played honestly: what its seat wins there is what it may win.
    sim::OnlineRunner honest(o);
    const sim::OnlineSummary fair = honest.Run();
    o.hostile = a.hostile;
    sim::OnlineRunner runner(o);
    const sim::OnlineSummary s = runner.Run();
    ExpectClean(runner, s, o.games);
    const auto seat = static_cast<std::size_t>(a.peers - 1);
    int wins = 0, honestBest = 0;
    for (std::size_t k = 0; k < s.base.wins_by_seat.size(); ++k) {
        wins += s.base.wins_by_seat[k];
        if (k != seat) honestBest = std::max(honestBest, s.base.wins_by_seat[k]);
    }
    EXPECT_EQ(wins, o.games) << "every game has one winner";
    EXPECT_EQ(s.hostile_wins, s.base.wins_by_seat[seat]);
    // No more than an honest seat at the same table, or than its own seat playing honestly.
    EXPECT_LE(s.hostile_wins, std::max(honestBest, fair.base.wins_by_seat[seat]))
        << "honest seats " << ::testing::PrintToString(s.base.wins_by_seat)
        << ", its seat honestly " << fair.base.wins_by_seat[seat];
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ModifiedClient,
    ::testing::Values(Attack{"PublishesThirtyOne", sim::Hostile::Points, 3, false},
                      Attack{"PosesAsThePlayerOnTurn", sim::Hostile::Seat, 4, false},
                      Attack{"RewritesHands", sim::Hostile::Hands, 3, true},
                      Attack{"SendsAHandForNoSeat", sim::Hostile::Middle, 2, true},
                      Attack{"MovesOthersCards", sim::Hostile::Moves, 3, false},
                      Attack{"SendsGarbage", sim::Hostile::Garbage, 4, false},
                      Attack{"HangsFromTheStart", sim::Hostile::SilentStart, 3, false},
                      Attack{"HangsAtItsFirstTurn", sim::Hostile::SilentTurn, 2, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// In process a run is a function of its options: the same seed gives the same hand history,
// byte for byte, also with people leaving or losing their connections, and with games played
// side by side.
TEST(OnlineSim, TheSameSeedGivesTheSameHandHistory) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("mirvalo-sim-online-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto run = [&dir](const std::string& name, double leave_rate, double drop_rate, int jobs) {
        sim::Options o;
        o.online = true;
        o.games = 3;
        o.seed = 5;
        o.peers = 3;
        o.leave_rate = leave_rate;
        o.drop_rate = drop_rate;
        if (drop_rate > 0) o.grace = 20;
        o.jobs = jobs;
        o.trace = (dir / name).string();
        sim::OnlineRunner runner(o);
        const auto s = runner.Run();
        EXPECT_EQ(s.base.games, 3);
        return Slurp(dir / name);
    };
    struct Variant {
        const char* name;
        double leave_rate, drop_rate;
    };
    std::map<std::string, std::string> firsts;
    for (const Variant c : {Variant{"leaving", 0.05, 0}, Variant{"dropping", 0.02, 0.08}}) {
        SCOPED_TRACE(c.name);
        const std::string first = run(std::string(c.name) + "-first", c.leave_rate, c.drop_rate, 1);
        const std::string again = run(std::string(c.name) + "-again", c.leave_rate, c.drop_rate, 1);
        const std::string side_by_side =
            run(std::string(c.name) + "-jobs", c.leave_rate, c.drop_rate, 3);
        ASSERT_NE(first.find("\"ev\":\"round_end\""), std::string::npos);
        EXPECT_EQ(first, again);
        EXPECT_EQ(first, side_by_side);
        firsts[c.name] = first;
    }
    std::filesystem::remove_all(dir);
    const std::string& first = firsts["leaving"];
    // What a reader of the master's history needs: the round-end rule, the seats, the master.
    EXPECT_NE(first.find("\"MultiplayerPlayerGameEnd\""), std::string::npos);
    EXPECT_NE(first.find("\"seats\":[{\"peer\":\"peer1\""), std::string::npos);
    EXPECT_NE(first.find("{\"ev\":\"master\",\"peer\":\"peer1\",\"seat\":1"), std::string::npos);
    EXPECT_EQ(first.find("\"ev\":\"drop\""), std::string::npos);
    // Who lost the connection, where he sat and for how long, and who took his place back.
    const std::string& dropping = firsts["dropping"];
    EXPECT_NE(dropping.find("{\"ev\":\"drop\",\"peer\":\"peer"), std::string::npos);
    EXPECT_NE(dropping.find("\"outage_ms\":"), std::string::npos);
    EXPECT_NE(dropping.find("{\"ev\":\"rejoin\",\"peer\":\"peer"), std::string::npos);
}

// People whose connections are lost now and then, each for an outage drawn from the game's
// seed: most take their place back by themselves and play on, their tables compared again once
// they have the master's; the others are out of the game when the grace runs out, and it goes on
// without them. Nothing stops, every table agrees, nothing breaks a rule.
struct Drops {
    const char* name;
    int peers;
    bool fill;
    int grace; // seconds
    int games;
};

void PrintTo(const Drops& d, std::ostream* os) {
    *os << d.name;
}

class LostConnections : public ::testing::TestWithParam<Drops> {};

TEST_P(LostConnections, EndWithPlacesTakenBackAndGivenUp) {
    const Drops d = GetParam();
    sim::Options o;
    o.online = true;
    o.games = d.games;
    o.seed = 21;
    o.peers = d.peers;
    o.fill = d.fill;
    o.drop_rate = 0.05;
    o.grace = d.grace;
    sim::OnlineRunner runner(o);
    const sim::OnlineSummary s = runner.Run();
    ExpectClean(runner, s, o.games);
    EXPECT_GT(s.rejoins, 0);
    EXPECT_GT(s.drop_departures, 0);
    // A drop still unresolved at the game's end is neither.
    EXPECT_GE(s.drops, s.rejoins + s.drop_departures);
    EXPECT_EQ(s.departures, 0) << "nobody left by himself";
    int wins = 0;
    for (int w : s.base.wins_by_seat)
        wins += w;
    EXPECT_EQ(wins, o.games) << "every game has one winner";
}

INSTANTIATE_TEST_SUITE_P(Drops, LostConnections,
                         ::testing::Values(Drops{"ThreePeople", 3, false, 60, 10},
                                           Drops{"FourPeopleShortGrace", 4, false, 10, 4},
                                           Drops{"TwoPeopleAndComputers", 2, true, 20, 8}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
