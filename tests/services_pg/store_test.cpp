// The game service's store, the same cases against each kind: SQLite and PostgreSQL.
#include "pg_server.hpp"

#include "services_server/pg_store.hpp"
#include "services_server/store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#ifdef MIRVALO_TEST_SQLITE
#include <sqlite3.h>
#endif

namespace {

using services::AchievementState;
using services::Event;
using services::EventCount;
using services::ScoreEntry;
using services::Store;

// In seconds, so that `noon - day` is the same hour of the UTC day before. Starting from noon
// keeps offsets of an hour or two within the day they are meant for.
constexpr std::int64_t day = 86'400;
// 2024-03-10 12:00:00 UTC, for events, which keep the time they were made.
constexpr std::int64_t noon = 1'710'072'000;

// Sessions expire by the real clock too (stores drop expired ones), so their times are near it.
std::int64_t unix_now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// In a build with SQLite `open_store` gets either kind of address, a `sqlite:` path or a
// PostgreSQL connection string. Without it the PostgreSQL store is opened directly, so nothing
// here refers to SQLite.
std::unique_ptr<Store> open_address(const std::string& address) {
#ifdef MIRVALO_TEST_SQLITE
    return services::open_store(address);
#else
    return services::open_pg_store(address);
#endif
}

// The parameter names the kind of store, not an address: SetUp makes a new, empty database of that
// kind for each case. Account ids, keys and scores therefore never carry over from one test to the
// next.
class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // GTEST_SKIP and FAIL both return from SetUp, and gtest then leaves out the test body but
        // still calls TearDown. TearDown must therefore cope with a null `store_` and an empty
        // `folder_`.
        if (GetParam() == "postgresql") {
            address_ = PgServer::instance().fresh_database();
            if (address_.empty()) {
                // An empty address has two meanings: with a skip reason there are no server
                // binaries and the test is skipped, without one the server did not start and the
                // test fails.
                if (!PgServer::instance().skip_reason().empty())
                    GTEST_SKIP() << PgServer::instance().skip_reason();
                FAIL() << "no PostgreSQL database for the test";
            }
        } else {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "mirvalo-store-XXXXXX").string();
            // mkdtemp writes the real name over the XXXXXX in place, hence the writable string.
            // `folder_` is set only once this has succeeded, so TearDown never removes a path the
            // test did not create.
            ASSERT_NE(mkdtemp(pattern.data()), nullptr);
            folder_ = pattern;
            address_ = "sqlite:" + (folder_ / "services.db").string();
        }
        store_ = open_address(address_);
    }

    void TearDown() override {
        // The store goes first, so that it no longer uses the database file when the folder is
        // removed. The `error_code` overload keeps a failed removal from throwing out of TearDown.
        // For PostgreSQL `folder_` is empty and there is nothing to remove.
        store_.reset();
        if (!folder_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }

    // A second store on the same database, as a second service process opens it.
    std::unique_ptr<Store> open_again() const { return open_address(address_); }

    // Runs statements of the test's own on the store's database; answers the first error or "".
    std::string execute(std::initializer_list<const char*> statements) const {
        // PgServer runs the statements on its current test database, the one SetUp got from
        // `fresh_database()`.
        if (GetParam() == "postgresql") return PgServer::instance().execute(statements);
#ifdef MIRVALO_TEST_SQLITE
        // A connection of its own, beside the one `store_` holds. sqlite3_open usually hands back
        // a handle even when it fails, so the error text is read from it and it is closed on every
        // path. The text is copied into `error` before the close, which ends the handle's own
        // buffer.
        sqlite3* db = nullptr;
        std::string error;
        if (sqlite3_open(address_.substr(std::string_view("sqlite:").size()).c_str(), &db) !=
            SQLITE_OK)
            error = sqlite3_errmsg(db);
        // Stops at the first error. Each statement commits by itself unless the test opens a
        // transaction, so those before the failing one stay applied.
        for (const char* sql : statements) {
            if (!error.empty()) break;
            if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
                error = sqlite3_errmsg(db);
        }
        sqlite3_close(db);
        return error;
#else
        return "no SQLite in this build";
#endif
    }

    // Makes an account and returns its id, or 0 after recording a failure. The check is an EXPECT
    // because gtest's ASSERT macros return without a value and cannot stand in a function that
    // returns one. The hash is only a distinct string; no password is checked against it.
    std::int64_t player(const std::string& name) {
        const auto a =
            store_->create_account(name, "$argon2id$v=19$m=65536,t=2,p=1$hash-of-" + name);
        EXPECT_TRUE(a.has_value()) << name;
        return a ? a->id : 0;
    }

    std::string address_;
    std::filesystem::path folder_;
    std::unique_ptr<Store> store_;
};

TEST_P(StoreTest, NamesAreUniqueWhateverTheirCase) {
    const auto anna = store_->create_account("Anna", "hash-a");
    ASSERT_TRUE(anna);
    const auto joerg = store_->create_account("Jörg Ärger", "hash-j");
    ASSERT_TRUE(joerg);
    EXPECT_NE(anna->id, joerg->id);

    // The spellings of Jörg need folding beyond ASCII: a fold of a to z alone would leave "Ö" and
    // "ö" different and let "JÖRG ÄRGER" in as a second account.
    for (const char* taken : {"Anna", "anna", "ANNA", "aNnA", "JÖRG ÄRGER", "jörg ärger"})
        EXPECT_FALSE(store_->create_account(taken, "other")) << taken;

    for (const char* asked : {"anna", "ANNA"}) {
        const auto found = store_->find_account(asked);
        ASSERT_TRUE(found) << asked;
        EXPECT_EQ(found->id, anna->id);
        EXPECT_EQ(found->name, "Anna"); // spelled as it was made
        EXPECT_EQ(found->password_hash, "hash-a");
    }
    const auto by_id = store_->account(joerg->id);
    ASSERT_TRUE(by_id);
    EXPECT_EQ(by_id->name, "Jörg Ärger");
    EXPECT_EQ(by_id->password_hash, "hash-j");

    // "Annabel" begins with a stored name, so a lookup that matched prefixes would show here. The
    // id 1000 past the last one made belongs to nobody in a fresh database.
    EXPECT_FALSE(store_->find_account("Annabel"));
    EXPECT_FALSE(store_->account(joerg->id + 1000));
}

TEST_P(StoreTest, NamesThatLookAlikeAreOneName) {
    const auto alice = store_->create_account("alice", "hash-a");
    ASSERT_TRUE(alice);
    struct Case {
        const char* what;
        const char* name;
        bool taken;
    };
    // Not every swapped digit makes a look-alike: "al1ce" is free beside "alice", whereas the
    // migration test below expects "0livia" and "Olivia" to collide.
    const Case cases[] = {
        {"the name", "alice", true},
        {"capitals", "ALICE", true},
        {"a Cyrillic a", "\u0430lice", true},
        {"Cyrillic capitals", "\u0410LIC\u0415", true},
        {"a digit for a letter", "al1ce", false},
        {"another name", "alina", false},
    };
    for (const auto& c : cases) {
        // `name_taken` and `create_account` must agree on a taken name. Names expected to be free
        // are only asked about and not created in the loop, so no case changes the outcome of a
        // later one.
        EXPECT_EQ(store_->name_taken(c.name), c.taken) << c.what;
        if (c.taken) {
            EXPECT_FALSE(store_->create_account(c.name, "other")) << c.what;
        }
    }
    EXPECT_TRUE(store_->create_account("alina", "hash-b"));
    EXPECT_TRUE(store_->name_taken("ALINA"));
    // Signing in looks the name up as it is spelled, not by its look.
    EXPECT_EQ(store_->find_account("ALICE")->id, alice->id);
    // The Cyrillic spelling is taken and yet finds no account: likeness blocks new names, but it
    // must not let one spelling stand for another at sign-in.
    EXPECT_FALSE(store_->find_account("\u0430lice"));
}

// A store of the schema before skeletons, already holding look-alikes: the migration gives each
// account its skeleton, the oldest of look-alikes keeps it, and every name still signs in.
TEST_P(StoreTest, MigratingGivesTheAccountsTheirSkeletons) {
    // Made through the current store before the schema is wound back, so it is the oldest account
    // and the one that should keep the skeleton its Cyrillic twin shares.
    const auto anna = player("Anna");
    // The two schemas differ: the SQLite insert must also supply `name_key`, the lower-case form
    // written out by hand ('Olivia' gives 'olivia'), and `created`.
    const bool pg = GetParam() == "postgresql";
    // Winds the schema back to version 1. The index has to go before the column, since SQLite
    // refuses to drop a column that an index still uses.
    ASSERT_EQ(execute({"DROP INDEX accounts_name_skeleton",
                       "ALTER TABLE accounts DROP COLUMN name_skeleton",
                       "UPDATE schema_version SET version = 1"}),
              "");
    // Made as the older service would, in this order.
    ASSERT_EQ(
        execute(
            pg ? std::initializer_list<
                     const char*>{"INSERT INTO accounts (name, password_hash) VALUES "
                                  "('\u0430nna', 'h1'), ('0livia', 'h2'), ('Olivia', 'h3'), "
                                  "('Bert', 'h4')"}
               : std::initializer_list<
                     const char*>{"INSERT INTO accounts (name, name_key, password_hash, created) "
                                  "VALUES ('\u0430nna', '\u0430nna', 'h1', 0), "
                                  "('0livia', '0livia', 'h2', 0), ('Olivia', 'olivia', 'h3', 0), "
                                  "('Bert', 'bert', 'h4', 0)"}),
        "");
    // Opening is what migrates. The old store is closed first, as it was opened on the newer
    // schema that the statements above took apart.
    store_.reset();
    store_ = open_again();
    // A fixed number, tied to the winding back to version 1 above: a further schema step means
    // changing this value and undoing that step in the statements too.
    EXPECT_EQ(store_->schema_version(), 2);

    EXPECT_EQ(store_->find_account("anna")->id, anna);
    // Both members of each look-alike pair must still be found, each with its own hash, so the
    // migration may neither merge nor rename accounts. "olivia" and "BERT" are asked in another
    // case than stored to show that case folding still holds.
    for (const auto& [name, hash] : std::vector<std::pair<std::string, std::string>>{
             {"\u0430nna", "h1"}, {"0livia", "h2"}, {"olivia", "h3"}, {"BERT", "h4"}}) {
        const auto found = store_->find_account(name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->password_hash, hash) << name;
    }
    // Each of these is refused after the migration, including "0LIVIA" and "OLIVIA", whose two
    // accounts share one look although only the older could keep the skeleton.
    for (const char* taken : {"ANNA", "\u0410NNA", "OLIVIA", "0LIVIA", "bert"}) {
        EXPECT_TRUE(store_->name_taken(taken)) << taken;
        EXPECT_FALSE(store_->create_account(taken, "h")) << taken;
    }
    // Accounts made after the migration are held unique as well, not only those it converted.
    EXPECT_TRUE(store_->create_account("Carla", "h5"));
    EXPECT_FALSE(store_->create_account("CARLA", "h6"));
}

TEST_P(StoreTest, SessionsLiveUntilTheyExpire) {
    const auto a = player("Anna");
    const auto b = player("Bert");
    const auto now = unix_now();
    // The last argument is the moment of expiry, not a lifetime.
    store_->add_session(a, "token-hash-a1", now + 100);
    store_->add_session(a, "token-hash-a2", now + 50);
    store_->add_session(b, "token-hash-b1", now + 100);

    struct Case {
        const char* token;
        std::int64_t now;
        std::optional<std::int64_t> account;
    };
    // The time is passed in, so expiry is tested without waiting. The cases stand one second to
    // either side of it: the session ending at now + 100 is good at now + 99 and gone at now +
    // 101. What happens in the exact second is left open. An unknown or empty token belongs to no
    // account.
    const Case cases[] = {
        {"token-hash-a1", now, a},        {"token-hash-a1", now + 99, a},
        {"token-hash-a1", now + 101, {}}, {"token-hash-a2", now + 49, a},
        {"token-hash-a2", now + 51, {}},  {"token-hash-b1", now, b},
        {"token-hash-unknown", now, {}},  {"", now, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store_->session_account(c.token, c.now), c.account) << c.token << " " << c.now;
}

TEST_P(StoreTest, ASessionEndsAtOnce) {
    const auto a = player("Anna");
    const auto now = unix_now();
    store_->add_session(a, "token-hash-1", now + day);
    store_->add_session(a, "token-hash-2", now + day);
    // The answer says whether there was a session to end: true the first time, false when it is
    // repeated or the token is unknown. The player's other session must stay.
    EXPECT_TRUE(store_->end_session("token-hash-1"));
    EXPECT_FALSE(store_->session_account("token-hash-1", now));
    EXPECT_FALSE(store_->end_session("token-hash-1"));
    EXPECT_FALSE(store_->end_session("token-hash-unknown"));
    EXPECT_EQ(store_->session_account("token-hash-2", now), a);
    // Ended for every process on the database.
    const auto other = open_again();
    // Both directions are checked. `store_` has just answered for token-hash-2, so a store that
    // kept its answers in memory instead of asking the database would still accept the token after
    // the other store ended it.
    EXPECT_FALSE(other->session_account("token-hash-1", now));
    EXPECT_TRUE(other->end_session("token-hash-2"));
    EXPECT_FALSE(store_->session_account("token-hash-2", now));
}

TEST_P(StoreTest, IncrementCountsARepeatedKeyOnce) {
    const auto a = player("Anna");
    const auto b = player("Bert");
    struct Step {
        std::int64_t account;
        std::int64_t steps;
        const char* key;
        std::int64_t current;
        bool unlocked;
    };
    // 10 steps to unlock; the answer to a repeated key is the first one, not today's state.
    const Step steps[] = {
        {a, 3, "k1", 3, false}, {a, 3, "k1", 3, false},
        {a, 4, "k2", 7, false}, {b, 2, "k1", 2, false}, // keys belong to their account
        {a, 5, "k3", 10, true},                         // capped at the steps
        {a, 4, "k2", 7, false}, {a, 1, "k4", 10, true},
    };
    for (const auto& s : steps) {
        const auto state = store_->increment_achievement(s.account, "achievement_offline_profi",
                                                         s.steps, 10, s.key);
        EXPECT_EQ(state.id, "achievement_offline_profi");
        EXPECT_EQ(state.current_steps, s.current) << s.key;
        EXPECT_EQ(state.unlocked, s.unlocked) << s.key;
    }
    // The stored state is read back because the late repeat of k2 answered 7: that old answer must
    // not have been written over the 10.
    const auto all = store_->achievements(a);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].current_steps, 10);
    EXPECT_TRUE(all[0].unlocked);
    EXPECT_EQ(store_->achievements(b).at(0).current_steps, 2);
}

TEST_P(StoreTest, RaiseNeverLowers) {
    const auto a = player("Anna");
    struct Step {
        const char* id;
        std::int64_t steps;
        std::int64_t max;
        const char* key;
        std::int64_t current;
        bool unlocked;
    };
    // A raise sets a level rather than adding to it: 25, then 10 keeps 25, then 40, then 80 capped
    // to 50. The second r3 comes with 45 instead of 40 and still answers 40, so a known key
    // decides the answer whatever value comes with it.
    const Step steps[] = {
        {"achievement_kenner", 25, 50, "r1", 25, false},
        {"achievement_kenner", 10, 50, "r2", 25, false}, // lower: kept
        {"achievement_kenner", 40, 50, "r3", 40, false},
        {"achievement_kenner", 80, 50, "r4", 50, true}, // capped, unlocked
        {"achievement_kenner", 0, 50, "r5", 50, true},
        {"achievement_kenner", 45, 50, "r3", 40, false}, // repeated key: the first answer
        {"achievement_beginner", 0, 1, "r6", 0, false},
        {"achievement_beginner", 1, 1, "r7", 1, true}, // a one-shot unlocks at its one step
    };
    for (const auto& s : steps) {
        const auto state = store_->raise_achievement(a, s.id, s.steps, s.max, s.key);
        EXPECT_EQ(state.id, s.id);
        EXPECT_EQ(state.current_steps, s.current) << s.key;
        EXPECT_EQ(state.unlocked, s.unlocked) << s.key;
    }
    auto all = store_->achievements(a);
    // Sorted here so that the checks by index do not depend on the order in which the store lists
    // achievements.
    std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, "achievement_beginner");
    EXPECT_TRUE(all[0].unlocked);
    EXPECT_EQ(all[1].id, "achievement_kenner");
    EXPECT_EQ(all[1].current_steps, 50);
}

TEST_P(StoreTest, ABoardKeepsEachPlayersBest) {
    const auto a = player("Anna");
    // The ends of the 64-bit range must be stored and compared exactly. Comparing scores by
    // subtraction would overflow between -5 and the largest value.
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
    struct Report {
        const char* board;
        std::int64_t score;
        const char* key;
        std::int64_t best;
    };
    // The lowest possible score is the first on its board and must be answered as it is: a best
    // that started from 0 would answer 0 instead. The repeat of s2 answers 100, although the best
    // is 150 by then.
    const Report reports[] = {
        {"leaderboard_offline_siege", 100, "s1", 100},
        {"leaderboard_offline_siege", 50, "s2", 100},
        {"leaderboard_offline_siege", 150, "s3", 150},
        {"leaderboard_offline_siege", 50, "s2", 100},       // repeated key: the first answer
        {"leaderboard_online_siege", bottom, "s4", bottom}, // boards are separate
        {"leaderboard_online_siege", -5, "s5", -5},
        {"leaderboard_online_siege", top, "s6", top},
        {"leaderboard_online_siege", 0, "s7", top},
    };
    for (const auto& r : reports)
        EXPECT_EQ(store_->report_score(a, r.board, r.score, r.key), r.best) << r.key;
    EXPECT_EQ(store_->player_score("leaderboard_offline_siege", a)->score, 150);
    EXPECT_EQ(store_->player_score("leaderboard_online_siege", a)->score, top);
}

TEST_P(StoreTest, TopScoresAndRanks) {
    // Made and reported in this order; equal scores stand in the order they were reached.
    const std::vector<std::pair<std::string, std::int64_t>> players = {
        {"Anna", 50}, {"Bert", 70}, {"Carla", 90}, {"Dirk", 70}, {"Emil", 10}, {"Frieda", 90}};
    // `ids[i]` is the account of `players[i]`; the checks below use one index for both.
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < players.size(); ++i) {
        ids.push_back(player(players[i].first));
        store_->report_score(ids.back(), "leaderboard_online_siege", players[i].second,
                             "key-" + std::to_string(i));
    }
    // Another board's scores stay off this one.
    store_->report_score(ids[4], "leaderboard_offline_siege", 1000, "key-other");

    // A rank is one more than the number of strictly higher scores, so ties share it and the next
    // rank skips ahead: two at 90 are both 1, two at 70 are both 3, then 50 is 5 and 10 is 6.
    // Carla stands before Frieda, and Bert before Dirk, because they reported first.
    const std::vector<ScoreEntry> expected = {{1, "Carla", 90}, {1, "Frieda", 90}, {3, "Bert", 70},
                                              {3, "Dirk", 70},  {5, "Anna", 50},   {6, "Emil", 10}};
    const auto all = store_->top_scores("leaderboard_online_siege", 10);
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].rank, expected[i].rank) << i;
        EXPECT_EQ(all[i].name, expected[i].name) << i;
        EXPECT_EQ(all[i].score, expected[i].score) << i;
    }
    // The limit counts entries, not ranks: Dirk shares rank 3 with Bert but is cut off.
    const auto three = store_->top_scores("leaderboard_online_siege", 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[2].name, "Bert");
    EXPECT_TRUE(store_->top_scores("leaderboard_nobody", 10).empty());

    // `player` is an index into `players` and `ids`, not an account id.
    struct Mine {
        std::size_t player;
        std::int64_t rank;
        std::int64_t score;
    };
    for (const auto& m :
         {Mine{0, 5, 50}, Mine{1, 3, 70}, Mine{3, 3, 70}, Mine{5, 1, 90}, Mine{4, 6, 10}}) {
        const auto me = store_->player_score("leaderboard_online_siege", ids[m.player]);
        ASSERT_TRUE(me) << m.player;
        EXPECT_EQ(me->rank, m.rank) << m.player;
        EXPECT_EQ(me->score, m.score) << m.player;
        EXPECT_EQ(me->name, players[m.player].first);
    }
    // Emil leads the other board with his 1000 while he is last on this one. Anna never reported
    // there, which gives no entry at all rather than a score of 0.
    EXPECT_EQ(store_->player_score("leaderboard_offline_siege", ids[4])->rank, 1);
    EXPECT_FALSE(store_->player_score("leaderboard_offline_siege", ids[0]));

    // Raising a score moves the player up, past those now below.
    store_->report_score(ids[4], "leaderboard_online_siege", 80, "key-up");
    // Emil's 10 becomes 80: only the two at 90 are above him, so he is third. Bert, at 70, now has
    // three above him and falls from 3 to 4.
    EXPECT_EQ(store_->player_score("leaderboard_online_siege", ids[4])->rank, 3);
    EXPECT_EQ(store_->player_score("leaderboard_online_siege", ids[1])->rank, 4);
}

TEST_P(StoreTest, EventsCountOnceAndByDay) {
    const auto a = player("Anna");
    // Only name, time and key vary. The two JSON texts are the same for every event, so they
    // cannot be what tells events apart.
    auto event = [](const char* name, std::int64_t time, const char* key) {
        return Event{name, time, R"({"Spieler":"2"})", "{}", key};
    };
    EXPECT_EQ(store_->add_events(0, {event("StartGame", noon, "e1"),
                                     event("StartGame", noon + 3600, "e2"),
                                     event("EndGame", noon - day, "e3"),
                                     event("FünzigGames", noon - 5 * day, "e4")}),
              4);
    // A batch sent again after a lost answer: only the new one counts.
    EXPECT_EQ(
        store_->add_events(0, {event("StartGame", noon, "e1"), event("EndGame", noon - day, "e3"),
                               event("BugFeedback", noon, "e5")}),
        1);
    // Keys belong to their account; repeated within one batch they count once.
    EXPECT_EQ(store_->add_events(a, {event("StartGame", noon, "e1"), event("StartGame", noon, "e6"),
                                     event("StartGame", noon, "e6")}),
              2);
    // An empty batch is allowed and counts nothing.
    EXPECT_EQ(store_->add_events(a, {}), 0);

    // The clock is set to 14:00 UTC on 2024-03-10, two hours after `noon`. Sorting the rows by day
    // and then name makes the comparison independent of the store's order.
    auto counts = [&](int days) {
        auto c = store_->event_counts(days, noon + 7200);
        std::vector<std::tuple<std::string, std::string, std::int64_t>> out;
        for (const auto& e : c)
            out.emplace_back(e.day, e.name, e.count);
        std::sort(out.begin(), out.end());
        return out;
    };
    using Row = std::tuple<std::string, std::string, std::int64_t>;
    // One day means the current UTC day alone. The four StartGame events are e1 and e2 without a
    // player's account, plus Anna's own e1 and e6: counts run across accounts.
    EXPECT_EQ(counts(1),
              (std::vector<Row>{{"2024-03-10", "BugFeedback", 1}, {"2024-03-10", "StartGame", 4}}));
    EXPECT_EQ(counts(2), (std::vector<Row>{{"2024-03-09", "EndGame", 1},
                                           {"2024-03-10", "BugFeedback", 1},
                                           {"2024-03-10", "StartGame", 4}}));
    // The window includes today, so six days reach back to 2024-03-05, the day of the event made
    // five days before noon.
    EXPECT_EQ(counts(6), (std::vector<Row>{{"2024-03-05", "FünzigGames", 1},
                                           {"2024-03-09", "EndGame", 1},
                                           {"2024-03-10", "BugFeedback", 1},
                                           {"2024-03-10", "StartGame", 4}}));
}

TEST_P(StoreTest, OldEventsAreDeletedInBatches) {
    const auto a = player("Anna");
    // Event i is made at noon + (i - 5) days: 0 to 4 lie before noon, 5 falls exactly on it, 6 and
    // 7 come after. The split between accounts after the fourth puts e4, an old one, with Anna, so
    // deleting must reach the events of both.
    std::vector<Event> events;
    // Five from before noon, three from it on; of both players.
    for (int i = 0; i < 8; ++i)
        events.push_back(
            Event{"StartGame", noon + (i - 5) * day, "{}", "{}", "e" + std::to_string(i)});
    ASSERT_EQ(store_->add_events(0, {events.begin(), events.begin() + 4}), 4);
    ASSERT_EQ(store_->add_events(a, {events.begin() + 4, events.end()}), 4);
    // The window of 3660 days, seen from ten days after noon, takes in every event made here.
    const auto total = [&] {
        std::int64_t n = 0;
        for (const auto& c : store_->event_counts(3660, noon + 10 * day))
            n += c.count;
        return n;
    };
    // Five old events in batches of at most two go as 2, 2, 1, and the 0 tells a caller that it is
    // done. The event exactly at noon stays: the limit itself is not deleted.
    const int batches[] = {2, 2, 1, 0};
    for (const int deleted : batches)
        EXPECT_EQ(store_->delete_events_before(noon, 2), deleted);
    EXPECT_EQ(total(), 3);
    // The days that remain, and none from before.
    const auto left = store_->event_counts(3660, noon + 10 * day);
    ASSERT_FALSE(left.empty());
    // Relies on `event_counts` listing the oldest day first, since the remaining events lie on the
    // 10th, 11th and 12th.
    EXPECT_EQ(left.front().day, "2024-03-10");
    // A key whose event was deleted may come again: it is a new event then.
    EXPECT_EQ(store_->add_events(0, {events[0]}), 1);
    // Only the event that was added again is before noon. The later limit then takes the other
    // three.
    EXPECT_EQ(store_->delete_events_before(noon, 100), 1);
    EXPECT_EQ(store_->delete_events_before(noon + 10 * day, 100), 3);
    EXPECT_EQ(total(), 0);
}

// Each thread sends every one of its reports twice (a retry after a lost answer) and also
// the other thread's keys: each key must count exactly once, whichever thread gets there first.
void race_increments(Store& first, Store& second, std::int64_t account) {
    // 150 keys for each of two threads make 300 distinct keys. The three calls in each round add
    // up to 900, of which 300 may count.
    constexpr int per_thread = 150;
    auto run = [&](Store& store, int own) {
        for (int i = 0; i < per_thread; ++i) {
            // `own` is 0 or 1, so `1 - own` is the other thread. Both build the same key texts and
            // meet on them. The maximum of 1,000,000 is far above the 900 calls, so the cap cannot
            // hide a key that counted twice.
            const auto mine = "t" + std::to_string(own) + "-" + std::to_string(i);
            const auto theirs = "t" + std::to_string(1 - own) + "-" + std::to_string(i);
            store.increment_achievement(account, "achievement_online_experte", 1, 1'000'000, mine);
            store.increment_achievement(account, "achievement_online_experte", 1, 1'000'000,
                                        theirs);
            store.increment_achievement(account, "achievement_online_experte", 1, 1'000'000, mine);
        }
    };
    std::thread t0(run, std::ref(first), 0);
    std::thread t1(run, std::ref(second), 1);
    t0.join();
    t1.join();
    const auto all = first.achievements(account);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].current_steps, 2 * per_thread);
}

TEST_P(StoreTest, TwoThreadsRacingIncrementsLoseNone) {
    const auto a = player("Anna");
    // Both threads share one store object, so this also covers its use from several threads at
    // once.
    race_increments(*store_, *store_, a);
}

TEST_P(StoreTest, TwoServiceProcessesRacingIncrementsLoseNone) {
    const auto a = player("Anna");
    const auto other = open_again();
    // Two store objects on one database: a lock held inside either of them would not keep the
    // other out, so the ordering has to come from the database.
    race_increments(*store_, *other, a);
    EXPECT_EQ(other->achievements(a).at(0).current_steps,
              store_->achievements(a).at(0).current_steps);
}

TEST_P(StoreTest, ServicesStartingTogetherMigrateOnce) {
    // SetUp's store has already migrated its database, so it is closed and an empty database takes
    // its place. Otherwise there would be nothing left to migrate.
    store_.reset();
    if (GetParam() == "postgresql")
        address_ = PgServer::instance().fresh_database();
    else
        std::filesystem::remove(folder_ / "services.db");

    constexpr int processes = 4;
    // Sized before the threads start, so that each writes only its own slot and no lock is needed;
    // growing the vector from several threads would be a data race. The stores are local and so
    // are closed before TearDown removes the folder.
    std::vector<std::unique_ptr<Store>> stores(processes);
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int i = 0; i < processes; ++i)
        threads.emplace_back([&, i] {
            // An exception that leaves a thread's function ends the whole program, so failures are
            // counted here and checked after the join.
            try {
                stores[static_cast<std::size_t>(i)] = open_address(address_);
            } catch (const services::StoreError&) {
                ++failed;
            }
        });
    for (auto& t : threads)
        t.join();
    ASSERT_EQ(failed.load(), 0);
    const int version = stores[0]->schema_version();
    EXPECT_GE(version, 1);
    for (auto& s : stores)
        EXPECT_EQ(s->schema_version(), version);

    // An account made through one store is known to another, so all of them ended up on one
    // working schema.
    ASSERT_TRUE(stores[1]->create_account("Anna", "h"));
    EXPECT_FALSE(stores[2]->create_account("ANNA", "h"));
}

TEST_P(StoreTest, WhatWasStoredOutlivesTheStore) {
    const auto a = player("Anna");
    const auto now = unix_now();
    store_->add_session(a, "token-hash", now + day);
    store_->increment_achievement(a, "achievement_offline_experte", 7, 50, "k1");
    store_->report_score(a, "leaderboard_offline_siege", 12, "k2");
    const int version = store_->schema_version();
    store_.reset();

    // With the first store gone, everything read below has to come from the database.
    const auto again = open_again();
    EXPECT_EQ(again->schema_version(), version);
    EXPECT_EQ(again->session_account("token-hash", now), a);
    EXPECT_EQ(again->find_account("anna")->id, a);
    // The key is still known: a retry after the restart counts nothing.
    EXPECT_EQ(
        again->increment_achievement(a, "achievement_offline_experte", 7, 50, "k1").current_steps,
        7);
    EXPECT_EQ(again->player_score("leaderboard_offline_siege", a)->score, 12);
}

#ifdef MIRVALO_TEST_SQLITE
// The parameter doubles as the suffix of the test's name, where gtest allows only letters, digits
// and underscores. A new kind of store needs a name that fits.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& param_info) { return param_info.param; });
#else
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("postgresql"),
                         [](const auto& param_info) { return param_info.param; });
#endif

// PostgreSQL alone: connections the pool holds may break (a server restart, an operator
// ending them); the next call opens fresh ones instead of failing.
TEST(PgStore, BrokenConnectionsAreReplaced) {
    auto& server = PgServer::instance();
    const auto address = server.fresh_database();
    // Tests outside the fixture must tell skipping from failing themselves, in the same way as
    // StoreTest's SetUp.
    if (address.empty()) {
        if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
        FAIL();
    }
    const auto store = services::open_pg_store(address);
    const auto a = store->create_account("Anna", "h");
    ASSERT_TRUE(a);
    // Several threads, so that the pool holds more than one connection.
    std::vector<std::thread> threads;
    // Four threads with 20 distinct keys each bring the achievement to 80, the starting point for
    // the checks below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
                store->increment_achievement(a->id, "achievement_kenner", 1, 1000,
                                             std::to_string(t) + "-" + std::to_string(i));
        });
    for (auto& t : threads)
        t.join();

    // A read and a write, each first on a pool of broken connections.
    server.drop_service_connections();
    EXPECT_EQ(store->achievements(a->id).at(0).current_steps, 80);
    // The read has already put a working connection in place, so the connections are dropped again
    // for the write.
    server.drop_service_connections();
    // Each call must count exactly once even when it is retried on a new connection: 80 + 1 = 81
    // for the first, up to 88 for the eighth.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(store
                      ->increment_achievement(a->id, "achievement_kenner", 1, 1000,
                                              "after-" + std::to_string(i))
                      .current_steps,
                  81 + i);
}

// The database is a step ahead (a newer service migrated it): an older one refuses to run on
// it rather than write what the newer schema does not expect.
TEST(PgStore, ANewerSchemaIsRefused) {
    auto& server = PgServer::instance();
    const auto address = server.fresh_database();
    if (address.empty()) {
        if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
        FAIL();
    }
    // The store is a temporary and is closed at the end of this statement, before the version is
    // changed underneath it.
    const int version = services::open_pg_store(address)->schema_version();
    ASSERT_EQ(server.execute({"UPDATE schema_version SET version = version + 1"}), "");
    EXPECT_THROW(services::open_pg_store(address), services::StoreError);
    // Putting the number back must be enough to open the database again, which shows that the
    // refused attempt changed nothing the store depends on.
    ASSERT_EQ(server.execute({"UPDATE schema_version SET version = version - 1"}), "");
    EXPECT_EQ(services::open_pg_store(address)->schema_version(), version);
}

// lower(name) folds by the database's character type; one that folds only ASCII would let
// "JÖRG" in beside "Jörg", so the store does not open on it.
TEST(PgStore, ADatabaseThatFoldsOnlyAsciiIsRefused) {
    auto& server = PgServer::instance();
    // Called to start the server and to learn whether there is one; its own address is not used,
    // as the test connects to a database it creates.
    if (server.fresh_database().empty()) {
        if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
        FAIL();
    }
    // PostgreSQL allows a locale other than the template's only when copying template0. A database
    // left by an earlier run is dropped first, or the CREATE would fail.
    ASSERT_EQ(server.execute({"DROP DATABASE IF EXISTS ascii_only",
                              "CREATE DATABASE ascii_only TEMPLATE template0 ENCODING 'UTF8' "
                              "LC_COLLATE 'C' LC_CTYPE 'C'"}),
              "");
    try {
        services::open_pg_store(server.address_of("ascii_only"));
        ADD_FAILURE() << "opened on a database that folds only ASCII";
    } catch (const services::StoreError& e) {
        // A failed connection would be a StoreError too, so the message has to name LC_CTYPE to
        // prove that the character type was the reason.
        EXPECT_NE(std::string(e.what()).find("LC_CTYPE"), std::string::npos) << e.what();
    }
    // PostgreSQL will not drop a database that still has connections, so this also checks that the
    // refused open left none behind.
    EXPECT_EQ(server.execute({"DROP DATABASE ascii_only"}), "");
}

// The failure to connect must arrive as the store's own error type, when the store is opened and
// not at its first use. The timeout in the address limits the wait to seconds.
TEST(PgStore, AnUnreachableServerIsAStoreError) {
    // Port 1 on the loopback: nothing listens there.
    EXPECT_THROW(services::open_pg_store("postgresql://mirvalo@127.0.0.1:1/none?connect_timeout=5"),
                 services::StoreError);
}

} // namespace
