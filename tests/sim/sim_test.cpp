// Short simulations of whole games: clean summaries for every table size and rule set, the
// hand history's lines, and runs that repeat exactly.
#include "tools/sim/simulator.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <unistd.h>

namespace {

struct Case {
    const char* name;
    int opponents;
    std::map<std::string, std::string> rules;
    int resume_every;
};

class SimRun : public ::testing::TestWithParam<Case> {};

TEST_P(SimRun, GamesEndCleanly) {
    const Case& c = GetParam();
    sim::Options o;
    o.games = 20;
    o.opponents = c.opponents;
    o.seed = 1;
    o.rules = c.rules;
    o.resume_every = c.resume_every;
    sim::Simulator s(o);
    const sim::Summary r = s.Run();
    // The problems are listed before the check of ok(), so that a failed run also shows its
    // reasons.
    for (const auto& p : s.Problems())
        ADD_FAILURE() << p;
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.games, 20);
    // Seat 0 is counted as well, hence one entry more than there are opponents.
    ASSERT_EQ(r.wins_by_seat.size(), static_cast<std::size_t>(c.opponents) + 1);
    EXPECT_EQ(std::accumulate(r.wins_by_seat.begin(), r.wins_by_seat.end(), 0), 20);
    // Every game takes at least the three lives of one seat, and a round has turns.
    EXPECT_GE(r.rounds, 20 * 3);
    EXPECT_GT(r.turns, r.rounds);
    EXPECT_GT(r.virtual_seconds, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, SimRun,
    ::testing::Values(
        Case{"one_opponent", 1, {}, 0}, Case{"two_opponents", 2, {}, 0},
        Case{"three_opponents", 3, {}, 0}, Case{"four_opponents", 4, {}, 0},
        Case{"rules_off", 4, {{"FEUER", "0"}, {"SCHIEBEN", "0"}, {"SpezialPlayerLost", "0"}}, 0},
        Case{"rules_on", 4, {{"FEUER", "1"}, {"SCHIEBEN", "1"}, {"SpezialPlayerLost", "1"}}, 0},
        Case{"resume_every_7", 4, {}, 7}, Case{"resume_every_turn", 2, {}, 1},
        Case{"resume_rules_off", 3, {{"SCHIEBEN", "0"}, {"SpezialPlayerLost", "1"}}, 3}),
    [](const auto& p) { return std::string(p.param.name); });

// The process id keeps test processes that run side by side apart. Within one process the same
// name gives the same path, so each use needs its own name, and the caller removes the file.
std::filesystem::path TempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           (name + "-" + std::to_string(getpid()) + ".jsonl");
}

// Returns the events in file order. A file that cannot be opened gives an empty list and no error,
// so callers have to check for that.
std::vector<nlohmann::json> ReadLines(const std::filesystem::path& p) {
    std::vector<nlohmann::json> out;
    std::ifstream in(p);
    std::string line;
    while (std::getline(in, line))
        out.push_back(nlohmann::json::parse(line)); // throws on a bad line
    return out;
}

TEST(SimTrace, EveryLineIsAnEventWithItsFields) {
    const auto file = TempFile("mirvalo-sim-trace");
    sim::Options o;
    o.games = 4;
    o.opponents = 4;
    o.seed = 11;
    o.resume_every = 9;
    o.trace = file.string();
    // Declared outside the block because the summary is compared with the trace further down,
    // while the simulator must be destroyed before the file is read, so that the test does not
    // depend on when the trace is flushed.
    sim::Summary r;
    {
        sim::Simulator s(o);
        r = s.Run();
    }
    ASSERT_TRUE(r.ok());
    const auto lines = ReadLines(file);
    std::filesystem::remove(file);
    ASSERT_FALSE(lines.empty());

    std::map<std::string, int> count;
    // lastTurnSeat is the seat whose turn is open, or -1 for none. A turn sets it, and an action
    // or the end of the round clears it; a turn that arrives while another is open adds to
    // turnsWithoutAction.
    int resumed = 0, lastTurnSeat = -1, turnsWithoutAction = 0;
    for (const auto& e : lines) {
        ASSERT_TRUE(e.contains("ev") && e.contains("t")) << e;
        ASSERT_TRUE(e["t"].is_number_integer()) << e;
        const std::string ev = e["ev"];
        ++count[ev];
        if (ev == "start") {
            for (const char* k : {"seed", "opponents", "speed", "rules", "resumed"})
                EXPECT_TRUE(e.contains(k)) << e;
            // The options set no rules here, yet the start line must still carry all three.
            EXPECT_EQ(e["rules"].size(), 3u);
            if (e["resumed"] == true) ++resumed;
            // The clock starts again at 0 on every start line, also on one written for a resume.
            EXPECT_EQ(e["t"], 0);
        } else if (ev == "deck") {
            // The four lists run in parallel, with one entry for each of the 32 cards.
            for (const char* k : {"typ", "color", "points", "tags"})
                EXPECT_EQ(e[k].size(), 32u) << e;
        } else if (ev == "opening") {
            // Four opponents and seat 0 make five hands, and the count must stay five in every
            // round of a game.
            EXPECT_EQ(e["hands"].size(), 5u);
            EXPECT_EQ(e["mid"].size(), 3u);
            EXPECT_TRUE(e.contains("first") && e.contains("Topcard"));
        } else if (ev == "turn") {
            if (lastTurnSeat != -1) ++turnsWithoutAction;
            lastTurnSeat = e["seat"];
            EXPECT_EQ(e["hand"].size(), 3u);
            for (const char* k : {"mid", "GameHasStarted", "Playerinrowhaswipe", "TappedPlayer",
                                  "PlayerLived", "Topcard", "Round"})
                EXPECT_TRUE(e.contains(k)) << e;
        } else if (ev == "action") {
            // The choice belongs to the seat whose turn it is.
            EXPECT_EQ(e["seat"], lastTurnSeat) << e;
            // With the turn closed, a second action without a new turn would be compared with -1
            // and fail.
            lastTurnSeat = -1;
            static const std::set<std::string> kinds = {"exchange", "exchange_all", "pass", "knock",
                                                        "thirty_one"};
            EXPECT_TRUE(kinds.count(e["action"].get<std::string>())) << e;
            // take and give are set for a single exchange and null for every other action, so each
            // check works in both directions.
            EXPECT_EQ(e["action"] == "exchange", !e["take"].is_null()) << e;
            EXPECT_EQ(e["action"] == "exchange", !e["give"].is_null()) << e;
        } else if (ev == "newmid") {
            EXPECT_EQ(e["mid"].size(), 3u);
            EXPECT_TRUE(e["reshuffled"].is_boolean());
        } else if (ev == "round_end") {
            for (const char* k : {"hands", "scores", "lines", "lives"})
                EXPECT_EQ(e[k].size(), 5u) << e;
            EXPECT_TRUE(e["title"].is_string() && e.contains("PlayerLived") &&
                        e.contains("GameEnd"));
            // Without this, a turn still open at the end of a round would be counted when the next
            // round's first turn comes.
            lastTurnSeat = -1;
        } else if (ev == "game_end") {
            EXPECT_TRUE(e["won"].is_boolean());
            EXPECT_GE(e["place"], 1);
        } else {
            // A new kind of event fails here until it gets a branch of its own above.
            ADD_FAILURE() << "unexpected event " << e;
        }
    }
    // A reload interrupts a turn start before the seat chooses; nothing else leaves a turn open.
    EXPECT_EQ(turnsWithoutAction, 0);
    // count[ev] creates a zero for an event that never came, so a missing kind fails under its own
    // name.
    for (const char* ev :
         {"start", "deck", "opening", "turn", "action", "newmid", "round_end", "game_end"})
        EXPECT_GT(count[ev], 0) << ev;
    EXPECT_EQ(count["game_end"], 4);
    // The trace and the summary are counted separately and must agree on rounds and turns.
    EXPECT_EQ(count["round_end"], r.rounds);
    EXPECT_EQ(count["turn"], r.turns);
    // Makes sure that resumes did happen; otherwise the next check would only compare the four
    // games' own start lines.
    EXPECT_GT(resumed, 0);
    EXPECT_EQ(count["start"], 4 + resumed);
}

TEST(SimRun, SameSeedSameGames) {
    sim::Options o;
    o.games = 5;
    o.opponents = 3;
    o.seed = 42;
    // Each call builds a new simulator, so nothing carries over between runs. o is captured by
    // reference, so the seed set further down reaches the third run.
    auto run = [&o] { return sim::Simulator(o).Run().ToJson(); };
    auto a = run(), b = run();
    // These two fields depend on real processor time and differ even between equal runs; all other
    // fields must match.
    for (auto* j : {&a, &b}) {
        j->erase("cpu_seconds");
        j->erase("games_per_cpu_second");
    }
    EXPECT_EQ(a, b);
    o.seed = 43;
    auto c = run();
    // The timings go here as well, or they alone could make c differ from a.
    c.erase("cpu_seconds");
    c.erase("games_per_cpu_second");
    EXPECT_NE(a, c);
}

TEST(SimRun, GameReplaysAloneFromItsSeed) {
    // Game 3 of a run with seed 10 is dealt from seed 13: alone it gets the same first deck.
    auto firstDeckOf = [](std::uint64_t run_seed, int games, std::uint64_t game_seed) {
        const auto file = TempFile("mirvalo-sim-replay" + std::to_string(run_seed));
        sim::Options o;
        o.games = games;
        o.opponents = 2;
        o.seed = run_seed;
        o.trace = file.string();
        // The temporary simulator is destroyed at the end of this statement, before the trace is
        // read.
        sim::Simulator(o).Run();
        nlohmann::json deck;
        bool inGame = false;
        for (const auto& e : ReadLines(file)) {
            // Each start line decides anew whether the events after it belong to the wanted game,
            // so decks of games 10 to 12 are passed over in the long run.
            if (e["ev"] == "start") inGame = e["seed"] == game_seed;
            if (inGame && e["ev"] == "deck") {
                deck = e;
                break;
            }
        }
        std::filesystem::remove(file);
        // Stays null when no deck of that game was found.
        return deck;
    };
    const auto inRun = firstDeckOf(10, 4, 13);
    const auto alone = firstDeckOf(13, 1, 13);
    // Two null results would compare equal, so the deck must be known to exist before the
    // comparison.
    ASSERT_FALSE(inRun.is_null());
    EXPECT_EQ(inRun, alone);
}

TEST(SimRun, HomeFolderKeepsTheCounters) {
    const auto home =
        std::filesystem::temp_directory_path() / ("mirvalo-sim-home-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    sim::Options o;
    o.games = 3;
    o.opponents = 1;
    o.home = home;
    // The second run starts in the folder the first one left behind and must end just as cleanly
    // with what it finds there.
    for (int run = 0; run < 2; ++run) {
        sim::Simulator s(o);
        const auto r = s.Run();
        for (const auto& p : s.Problems())
            ADD_FAILURE() << p;
        EXPECT_TRUE(r.ok());
    }
    EXPECT_TRUE(std::filesystem::exists(home / "settings.db"));
    std::filesystem::remove_all(home);
}

} // namespace
