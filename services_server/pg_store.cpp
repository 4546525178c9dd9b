/*
 * Keeps accounts, sessions, achievements, scores and usage events in PostgreSQL through libpq. The
 * store's methods lease a connection from Pool and run their SQL through transact(), which wraps
 * it in a transaction, or through read(), for a single SELECT. exec() turns a failed statement
 * into a PgError, and those two decide from its SQLSTATE and the connection's state whether to try
 * again. Achievement and score reports first claim their key and keep their answer beside it, so a
 * repeated report gets the first answer. Opening checks case folding, migrates and prunes, in that
 * order.
 */
#include "services_server/pg_store.hpp"

#include "services_server/names.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>

// Several service processes may share one database, so every rule that must hold across them
// lives in the database itself: the unique indexes on lower(name) and on the name's skeleton
// (look-alikes), the primary key on (account, key) of the report keys, and single-statement
// upserts that lock the row they change. Transactions run at READ COMMITTED; each report claims
// its key with INSERT ... ON CONFLICT, which waits for a concurrent claim of the same key to
// commit or roll back, so exactly one transaction applies the change.
namespace services {
namespace {

// Enough connections for the service's threads to seldom wait, few enough that several
// processes stay well within the server's max_connections (100 by default).
int pool_size() {
    // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 4.
    // Two cores also give 4, and sixteen give 10.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 4u, 10u));
}
// Counts the first try too: the fifth failure in a row reaches the caller.
constexpr int attempts = 5;
constexpr std::int64_t day_seconds = 86'400;
// Multiplied by day_seconds in prune(): 30 * 86,400 = 2,592,000 seconds.
constexpr std::int64_t key_days = 30;
// Taken by the transaction that migrates, so that service processes starting together migrate
// one after the other.
constexpr std::int64_t migration_lock = 0x4d69'7276'616c'6f01; // "Mirvalo" 1
constexpr auto prune_every = std::chrono::hours(1);

// libpq wants PQfinish even for a connection that failed to open, so ownership begins as soon as
// the pointer exists.
struct ConnClose {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnClose>;

struct ResultClear {
    void operator()(PGresult* r) const { PQclear(r); }
};

// A server's error, with its SQLSTATE: a serialization failure or a deadlock is worth retrying.
class PgError : public StoreError {
public:
    // The state is empty when the failure has no SQLSTATE, as when the connection is lost;
    // retryable() then says no.
    PgError(const std::string& what, std::string state)
        : StoreError(what), sqlstate(std::move(state)) {}
    std::string sqlstate;
};

// 40001 is a serialization failure and 40P01 a deadlock. Either one aborts the transaction, so the
// whole body must run again, not just the statement that failed. claim_key raises 40001 itself to
// get the same treatment.
bool retryable(const std::string& sqlstate) {
    return sqlstate == "40001" || sqlstate == "40P01";
}

// One query parameter in text form; PostgreSQL text holds no NUL, so one is refused here.
class Param {
public:
    // The constructors are implicit so that a call to exec can list strings and numbers together
    // in braces. The text is copied because a string_view need not end in the NUL that c_str()
    // promises.
    Param(std::string_view s) : text_(s) { check(); }
    Param(const std::string& s) : text_(s) { check(); }
    // Needs no check, since a C string ends at its first NUL. It also keeps string literals from
    // converting to bool and choosing that overload.
    Param(const char* s) : text_(s) {}
    Param(std::int64_t v) : text_(std::to_string(v)) {}
    Param(int v) : text_(std::to_string(v)) {}
    Param(bool v) : text_(v ? "t" : "f") {}

    const char* c_str() const { return text_.c_str(); }

private:
    // libpq reads text parameters as C strings, so without this check a value would be cut at the
    // NUL and stored shortened.
    void check() const {
        if (text_.find('\0') != std::string::npos) throw StoreError("a text holds a NUL character");
    }
    std::string text_;
};

// Owns one answer from the server and reads its fields from their text form. The field accessors
// go through at(), which refuses a missing row or column and an SQL NULL, so a nullable column
// cannot be read with them directly.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}

    int rows() const { return PQntuples(r_.get()); }
    // PQcmdTuples gives the count as text, and an empty text for commands that have none;
    // from_chars then leaves v at 0.
    int affected() const {
        const std::string_view n = PQcmdTuples(r_.get());
        int v = 0;
        std::from_chars(n.data(), n.data() + n.size(), v);
        return v;
    }
    std::string text(int row, int col) const { return at(row, col); }
    std::int64_t int64(int row, int col) const { return to_int64(at(row, col)); }
    bool boolean(int row, int col) const { return at(row, col)[0] == 't'; }

private:
    std::unique_ptr<PGresult, ResultClear> r_;

    const char* at(int row, int col) const {
        if (row >= rows() || col >= PQnfields(r_.get()) || PQgetisnull(r_.get(), row, col))
            throw StoreError("the database answered fewer values than asked for");
        return PQgetvalue(r_.get(), row, col);
    }

    // The whole text must be a number: "12x" is refused because parsing stops before its end.
    static std::int64_t to_int64(std::string_view s) {
        std::int64_t v = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc{} || end != s.data() + s.size())
            throw StoreError("the database answered a number that is none");
        return v;
    }
};

// Sends one statement and returns its answer, or throws PgError. PQexecParams accepts a single SQL
// command per call, which is why the migrations are split into separate strings.
Result exec(PGconn* c, const char* sql, std::initializer_list<Param> params = {}) {
    // The pointers lead into the Params of the initializer list, which live until the calling
    // expression ends and so outlast the query.
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params)
        values.push_back(p.c_str());
    // With no types given the server infers them from the SQL, which is why some statements cast
    // with ::bigint. The other null arguments and the final 0 select text form for parameters and
    // results.
    PGresult* r = PQexecParams(c, sql, static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0);
    // Takes ownership before the status is looked at, so the answer is also freed when an error is
    // thrown below.
    Result result(r);
    const auto status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    // libpq may return no result at all, for instance when out of memory; the message then comes
    // from the connection instead.
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = r ? PQresultErrorMessage(r) : PQerrorMessage(c);
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    throw PgError("PostgreSQL: " + message, state ? state : "");
}

// A few connections, each used by one thread at a time; opened when first needed, and dropped
// when one breaks (the next taker opens a fresh one).
class Pool {
public:
    Pool(std::string conninfo, int size) : conninfo_(std::move(conninfo)), size_(size) {}

    class Lease {
    public:
        // Holds a connection for as long as it lives and hands it back in its destructor, also
        // when an exception passes through. A Lease must not outlive its Pool.
        Lease(Pool& pool, Conn conn) : pool_(&pool), conn_(std::move(conn)) {}
        Lease(Lease&& o) noexcept : pool_(o.pool_), conn_(std::move(o.conn_)) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            // A moved-from Lease holds no connection, so one connection is not given back twice.
            if (conn_) pool_->give_back(std::move(conn_));
        }
        PGconn* get() const { return conn_.get(); }

    private:
        Pool* pool_;
        Conn conn_;
    };

    // Returns an idle connection, or opens one while fewer than size_ exist; otherwise it waits,
    // without a time limit, for a Lease to end. A thread that already holds a Lease should not
    // take another: with the pool used up, such threads could wait for one another.
    Lease take() {
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return !idle_.empty() || open_ < size_; });
            if (!idle_.empty()) {
                // The connection given back last goes out first.
                Conn c = std::move(idle_.back());
                idle_.pop_back();
                return Lease(*this, std::move(c));
            }
            // The place is counted before connecting, so threads arriving meanwhile cannot exceed
            // size_. The lock is released first, because connecting may take seconds and would
            // hold up the others.
            ++open_;
        }
        // A failed attempt gives its place back and wakes a waiter, which could otherwise sleep on
        // although a place is free.
        try {
            return Lease(*this, connect());
        } catch (...) {
            std::lock_guard lock(mutex_);
            --open_;
            ready_.notify_one();
            throw;
        }
    }

private:
    Conn connect() const {
        // Ours come first, so that the caller's connection string overrides them.
        const char* keys[] = {"connect_timeout", "application_name", "client_encoding", "dbname",
                              nullptr};
        const char* values[] = {"10", "mirvalo-services", "UTF8", conninfo_.c_str(), nullptr};
        // The final 1 lets libpq expand dbname when it holds a whole connection string or URI.
        Conn c(PQconnectdbParams(keys, values, 1));
        if (!c) throw StoreError("PostgreSQL: out of memory");
        // A failed attempt still yields a connection object, which carries the error message; Conn
        // closes it when the exception leaves.
        if (PQstatus(c.get()) != CONNECTION_OK) {
            std::string message = PQerrorMessage(c.get());
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            throw StoreError("PostgreSQL: " + message);
        }
        // Notices ("already exists, skipping") are for people at a terminal, not a service's.
        PQsetNoticeProcessor(
            c.get(), [](void*, const char*) {}, nullptr);
        return c;
    }

public:
    // One broken connection mostly means the server went away: the idle ones are gone too.
    void drop_idle() {
        // Connections on lease are not touched; give_back judges those when they return. With 6
        // open and 4 of them idle, open_ falls to 2. Several places may come free at once, so all
        // waiters are woken.
        std::lock_guard lock(mutex_);
        open_ -= static_cast<int>(idle_.size());
        idle_.clear();
        ready_.notify_all();
    }

private:
    void give_back(Conn c) {
        // A connection still inside a transaction, for example after a failed ROLLBACK, is not
        // reused, because the next taker's statements would join that transaction. It is closed
        // when `c` goes out of scope.
        const bool healthy =
            PQstatus(c.get()) == CONNECTION_OK && PQtransactionStatus(c.get()) == PQTRANS_IDLE;
        std::lock_guard lock(mutex_);
        if (healthy)
            idle_.push_back(std::move(c));
        else
            --open_;
        ready_.notify_one();
    }

    const std::string conninfo_;
    const int size_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Conn> idle_;
    // Counts idle connections, leased ones and those being opened. Like idle_, it is read and
    // changed under mutex_.
    int open_ = 0;
};

// Gives every account the skeleton of its name; the oldest of look-alikes made before skeletons
// were kept holds it, the others keep their names without one (NULL is not unique).
void fill_name_skeletons(PGconn* c) {
    const NameSkeleton skeleton;
    // The answer is held in memory as a whole, so the same connection is free for the updates in
    // the loop. Ordering by id puts older accounts first.
    const auto accounts = exec(c, "SELECT id, name FROM accounts ORDER BY id");
    std::unordered_set<std::string> held;
    for (int i = 0; i < accounts.rows(); ++i) {
        auto s = skeleton(accounts.text(i, 1));
        // If account 3 is "Olivia" and account 7 is "0livia", 3 gets the skeleton and 7 is
        // skipped. Without this the unique index built in the next migration step would fail on
        // the pair.
        if (!held.insert(s).second) continue;
        exec(c, "UPDATE accounts SET name_skeleton = $1 WHERE id = $2", {s, accounts.int64(i, 0)});
    }
}

// A step of a migration: SQL, or work SQL cannot do (the skeletons come from ICU).
using MigrationStep = std::variant<const char*, void (*)(PGconn*)>;

// The schema, one migration per version; a database at version N has run the first N.
const std::vector<std::vector<MigrationStep>> migrations = {
    {
        R"(CREATE TABLE accounts (
               id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
               name text NOT NULL,
               password_hash text NOT NULL,
               created bigint NOT NULL DEFAULT extract(epoch FROM now())::bigint))",
        "CREATE UNIQUE INDEX accounts_name ON accounts (lower(name))",
        R"(CREATE TABLE sessions (
               token_hash text PRIMARY KEY,
               account bigint NOT NULL REFERENCES accounts ON DELETE CASCADE,
               expires bigint NOT NULL))",
        "CREATE INDEX sessions_expires ON sessions (expires)",
        R"(CREATE TABLE achievements (
               account bigint NOT NULL REFERENCES accounts ON DELETE CASCADE,
               achievement text NOT NULL,
               current_steps bigint NOT NULL,
               unlocked boolean NOT NULL,
               PRIMARY KEY (account, achievement)))",
        // `reached` orders equal scores: who got there first stands first.
        "CREATE SEQUENCE score_order",
        R"(CREATE TABLE scores (
               leaderboard text NOT NULL,
               account bigint NOT NULL REFERENCES accounts ON DELETE CASCADE,
               score bigint NOT NULL,
               reached bigint NOT NULL,
               PRIMARY KEY (leaderboard, account)))",
        "CREATE INDEX scores_rank ON scores (leaderboard, score DESC, reached, account)",
        R"(CREATE TABLE report_keys (
               account bigint NOT NULL,
               key text NOT NULL,
               report text NOT NULL,
               result text NOT NULL,
               created bigint NOT NULL,
               PRIMARY KEY (account, key)))",
        "CREATE INDEX report_keys_created ON report_keys (created)",
        R"(CREATE TABLE events (
               id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
               account bigint NOT NULL,
               key text NOT NULL,
               name text NOT NULL,
               time bigint NOT NULL,
               values_json text NOT NULL,
               device_json text NOT NULL,
               received bigint NOT NULL,
               UNIQUE (account, key)))",
        "CREATE INDEX events_time ON events (time)",
    },
    {
        "ALTER TABLE accounts ADD COLUMN name_skeleton text",
        fill_name_skeletons,
        "CREATE UNIQUE INDEX accounts_name_skeleton ON accounts (name_skeleton)",
    },
};

// Seven steps, still locked, become "7 0". This text is kept in report_keys and read back by
// decode_achievement, so a changed format must still read the rows already kept.
std::string encode(const AchievementState& s) {
    return std::to_string(s.current_steps) + (s.unlocked ? " 1" : " 0");
}

// The id is not part of the kept text, so the caller supplies it.
AchievementState decode_achievement(std::string_view id, std::string_view kept) {
    AchievementState s{std::string(id), 0, false};
    // If there is no space, substr takes the whole text as the steps and the achievement counts as
    // locked.
    const auto space = kept.find(' ');
    const auto steps = kept.substr(0, space);
    std::from_chars(steps.data(), steps.data() + steps.size(), s.current_steps);
    s.unlocked = space != std::string_view::npos && kept.substr(space + 1) == "1";
    return s;
}

class PgStore final : public Store {
public:
    // The order matters: the folding check comes before a table is created in an unsuitable
    // database, and pruning needs the tables that migrate() makes. An exception from one of the
    // three means that no store is made.
    explicit PgStore(const std::string& conninfo) : pool_(conninfo, pool_size()) {
        check_case_folding();
        migrate();
        prune();
    }

    std::optional<Account> create_account(std::string_view name,
                                          std::string_view password_hash) override {
        return transact([&](PGconn* c) -> std::optional<Account> {
            // Either unique index refuses the name.
            const auto r = exec(c,
                                "INSERT INTO accounts (name, password_hash, name_skeleton) "
                                "VALUES ($1, $2, $3) ON CONFLICT DO NOTHING RETURNING id",
                                {name, password_hash, skeleton_(name)});
            // ON CONFLICT without a target covers both unique indexes, and a refused insert
            // returns no row. When two callers ask for one name at the same time, the database
            // lets one of them through and the other gets nothing here.
            if (r.rows() == 0) return std::nullopt;
            return Account{r.int64(0, 0), std::string(name), std::string(password_hash)};
        });
    }

    // Compares by lower(name), the expression the accounts_name index is built on, and not by
    // skeleton. "OLIVIA" therefore finds Olivia, but "0livia" does not.
    std::optional<Account> find_account(std::string_view name) override {
        return read([&](PGconn* c) {
            return one_account(exec(c,
                                    "SELECT id, name, password_hash FROM accounts "
                                    "WHERE lower(name) = lower($1)",
                                    {name}));
        });
    }

    bool name_taken(std::string_view name) override {
        // Computed before a connection is leased, and once even if the read is repeated. The
        // answer can be outdated by the time an account is created; the insert in create_account
        // decides.
        const auto wanted = skeleton_(name);
        return read([&](PGconn* c) {
            return exec(c, "SELECT 1 FROM accounts WHERE name_skeleton = $1", {wanted}).rows() > 0;
        });
    }

    std::optional<Account> account(std::int64_t id) override {
        return read([&](PGconn* c) {
            return one_account(
                exec(c, "SELECT id, name, password_hash FROM accounts WHERE id = $1", {id}));
        });
    }

    void add_session(std::int64_t account, std::string_view token_hash,
                     std::int64_t expires) override {
        // Called before transact() because pruning leases a connection of its own; inside, this
        // thread would need two at once.
        maybe_prune();
        transact([&](PGconn* c) {
            // A token hash that is already present, or an account that does not exist, breaks a
            // constraint. That is not retryable, so the PgError reaches the caller.
            exec(c, "INSERT INTO sessions (token_hash, account, expires) VALUES ($1, $2, $3)",
                 {token_hash, account, expires});
        });
    }

    std::optional<std::int64_t> session_account(std::string_view token_hash,
                                                std::int64_t now) override {
        return read([&](PGconn* c) -> std::optional<std::int64_t> {
            // Expired sessions can remain until the next pruning, so the time is tested here too.
            // A session with expires equal to now is over, as it is for prune().
            const auto r = exec(c,
                                "SELECT account FROM sessions WHERE token_hash = $1 "
                                "AND expires > $2",
                                {token_hash, now});
            if (r.rows() == 0) return std::nullopt;
            return r.int64(0, 0);
        });
    }

    bool end_session(std::string_view token_hash) override {
        return transact([&](PGconn* c) {
            // The number of deleted rows tells whether the session existed, so ending it a second
            // time returns false.
            return exec(c, "DELETE FROM sessions WHERE token_hash = $1", {token_hash}).affected() >
                   0;
        });
    }

    AchievementState increment_achievement(std::int64_t account, std::string_view id,
                                           std::int64_t steps, std::int64_t max_steps,
                                           std::string_view key) override {
        // With 8 steps kept, 5 added and a maximum of 10, the row becomes LEAST(13, 10) = 10 and
        // unlocked. `a` is the row before the change. An achievement once unlocked stays so, and
        // concurrent increments queue on the row lock, so both count.
        static constexpr const char* sql =
            "INSERT INTO achievements AS a (account, achievement, current_steps, unlocked) "
            "VALUES ($1, $2, LEAST($3::bigint, $4::bigint), $3::bigint >= $4::bigint) "
            "ON CONFLICT (account, achievement) DO UPDATE SET "
            "current_steps = LEAST(a.current_steps + $3::bigint, $4::bigint), "
            "unlocked = a.unlocked OR a.current_steps + $3::bigint >= $4::bigint "
            "RETURNING current_steps, unlocked";
        return change_achievement(sql, account, id, steps, max_steps, key);
    }

    AchievementState raise_achievement(std::int64_t account, std::string_view id,
                                       std::int64_t steps, std::int64_t max_steps,
                                       std::string_view key) override {
        // EXCLUDED is the row the insert proposed, already limited to the maximum. With 8 steps
        // kept, raising to 5 leaves 8 and raising to 9 gives 9, so a late or repeated report
        // cannot lower progress.
        static constexpr const char* sql =
            "INSERT INTO achievements AS a (account, achievement, current_steps, unlocked) "
            "VALUES ($1, $2, LEAST($3::bigint, $4::bigint), $3::bigint >= $4::bigint) "
            "ON CONFLICT (account, achievement) DO UPDATE SET "
            "current_steps = GREATEST(a.current_steps, EXCLUDED.current_steps), "
            "unlocked = a.unlocked OR EXCLUDED.unlocked "
            "RETURNING current_steps, unlocked";
        return change_achievement(sql, account, id, steps, max_steps, key);
    }

    std::vector<AchievementState> achievements(std::int64_t account) override {
        return read([&](PGconn* c) {
            // Achievements the account has not reported on have no row and do not appear.
            const auto r = exec(c,
                                "SELECT achievement, current_steps, unlocked FROM achievements "
                                "WHERE account = $1 ORDER BY achievement",
                                {account});
            std::vector<AchievementState> out;
            for (int i = 0; i < r.rows(); ++i)
                out.push_back({r.text(i, 0), r.int64(i, 1), r.boolean(i, 2)});
            return out;
        });
    }

    std::int64_t report_score(std::int64_t account, std::string_view leaderboard,
                              std::int64_t score, std::string_view key) override {
        maybe_prune();
        // Names the kind of report and the leaderboard but not the score. A key sent again for the
        // same leaderboard with another score is thus a repeat and gets the first answer.
        const std::string report = "score " + std::string(leaderboard);
        return transact([&](PGconn* c) -> std::int64_t {
            if (const auto kept = claim_key(c, account, key, report)) {
                if (kept->first == report) return to_int64(kept->second);
                // The key was spent on another report: change nothing, answer the best.
                const auto r = exec(c,
                                    "SELECT score FROM scores WHERE leaderboard = $1 "
                                    "AND account = $2",
                                    {leaderboard, account});
                // Without a row on this leaderboard the answer is the score just reported,
                // although nothing is stored.
                return r.rows() ? r.int64(0, 0) : score;
            }
            // The strict comparison keeps `reached` on an equal score: 500 after 500 keeps its
            // place among ties, while 600 takes a new number. The sequence also advances when its
            // number is not used; gaps do no harm, since only the order counts.
            const auto r = exec(c,
                                "INSERT INTO scores AS s (leaderboard, account, score, reached) "
                                "VALUES ($1, $2, $3, nextval('score_order')) "
                                "ON CONFLICT (leaderboard, account) DO UPDATE SET "
                                "score = GREATEST(s.score, EXCLUDED.score), "
                                "reached = CASE WHEN EXCLUDED.score > s.score "
                                "THEN EXCLUDED.reached ELSE s.reached END "
                                "RETURNING score",
                                {leaderboard, account, score});
            const auto best = r.int64(0, 0);
            // Written in the transaction that changes the score, so the change and the kept answer
            // are committed together or not at all.
            keep_result(c, account, key, std::to_string(best));
            return best;
        });
    }

    std::vector<ScoreEntry> top_scores(std::string_view leaderboard, int limit) override {
        // PostgreSQL rejects a negative LIMIT with an error, so this case is answered without a
        // query.
        if (limit <= 0) return {};
        return read([&](PGconn* c) {
            // rank() gives ties one rank and skips the next: 900, 900, 800 rank 1, 1, 3. The outer
            // ORDER BY settles which of the tied players is listed first, and LIMIT applies after
            // the ranks are computed.
            const auto r = exec(c,
                                "SELECT rank() OVER (ORDER BY s.score DESC), a.name, s.score "
                                "FROM scores s JOIN accounts a ON a.id = s.account "
                                "WHERE s.leaderboard = $1 "
                                "ORDER BY s.score DESC, s.reached, s.account LIMIT $2",
                                {leaderboard, limit});
            std::vector<ScoreEntry> out;
            for (int i = 0; i < r.rows(); ++i)
                out.push_back({r.int64(i, 0), r.text(i, 1), r.int64(i, 2)});
            return out;
        });
    }

    std::optional<ScoreEntry> player_score(std::string_view leaderboard,
                                           std::int64_t account) override {
        return read([&](PGconn* c) -> std::optional<ScoreEntry> {
            // One more than the number of strictly higher scores, which agrees with rank() in
            // top_scores: below two scores of 900, a score of 800 gets 3.
            const auto r = exec(c,
                                "SELECT 1 + (SELECT count(*) FROM scores b "
                                "WHERE b.leaderboard = s.leaderboard AND b.score > s.score), "
                                "a.name, s.score "
                                "FROM scores s JOIN accounts a ON a.id = s.account "
                                "WHERE s.leaderboard = $1 AND s.account = $2",
                                {leaderboard, account});
            if (r.rows() == 0) return std::nullopt;
            return ScoreEntry{r.int64(0, 0), r.text(0, 1), r.int64(0, 2)};
        });
    }

    // Stores a batch in one transaction and returns how many events were new. An event whose
    // (account, key) is already present adds 0, so sending a batch of three again after one was
    // kept returns 2. An error on one event rolls back the whole batch, which can then be sent
    // again.
    int add_events(std::int64_t account, const std::vector<Event>& events) override {
        maybe_prune();
        if (events.empty()) return 0;
        return transact([&](PGconn* c) {
            int added = 0;
            for (const auto& e : events) {
                added += exec(c,
                              "INSERT INTO events (account, key, name, time, values_json, "
                              "device_json, received) VALUES ($1, $2, $3, $4, $5, $6, "
                              "extract(epoch FROM now())::bigint) "
                              "ON CONFLICT (account, key) DO NOTHING",
                              {account, e.key, e.name, e.time,
                               e.values_json.empty() ? std::string("{}") : e.values_json,
                               e.device_json.empty() ? std::string("{}") : e.device_json})
                             .affected();
            }
            return added;
        });
    }

    std::vector<EventCount> event_counts(int days, std::int64_t now) override {
        // The last `days` UTC days, today included.
        const auto today = floor_div(now, day_seconds) * day_seconds;
        // With now = 1,000,000, today begins at 950,400; three days then start at 950,400 -
        // 172,800 = 777,600. Values of days below 1 count as 1.
        const auto from = today - static_cast<std::int64_t>(std::max(days, 1) - 1) * day_seconds;
        return read([&](PGconn* c) {
            // AT TIME ZONE 'UTC' keeps the days independent of the connection's time zone setting.
            // There is no upper bound, so events timed after now are counted too, and a day
            // without events has no row.
            const auto r =
                exec(c,
                     "SELECT to_char(to_timestamp(time) AT TIME ZONE 'UTC', 'YYYY-MM-DD') AS day, "
                     "name, count(*) FROM events WHERE time >= $1 "
                     "GROUP BY day, name ORDER BY day, name",
                     {from});
            std::vector<EventCount> out;
            for (int i = 0; i < r.rows(); ++i)
                out.push_back({r.text(i, 0), r.text(i, 1), r.int64(i, 2)});
            return out;
        });
    }

    int delete_events_before(std::int64_t time, int limit) override {
        if (limit <= 0) return 0;
        return transact([&](PGconn* c) {
            // PostgreSQL's DELETE takes no LIMIT, so the subquery picks the rows. The limit keeps
            // one transaction short; a caller with more to delete calls again.
            return exec(c,
                        "DELETE FROM events WHERE id IN "
                        "(SELECT id FROM events WHERE time < $1 LIMIT $2)",
                        {time, limit})
                .affected();
        });
    }

    int schema_version() override {
        return read([&](PGconn* c) {
            // migrate() keeps a single row in this table.
            return static_cast<int>(exec(c, "SELECT version FROM schema_version").int64(0, 0));
        });
    }

private:
    // Runs `body` in one transaction, again (on a fresh connection where one broke) when the
    // server asks for a retry or the connection was found broken before anything was sent.
    template <class Body> std::invoke_result_t<Body&, PGconn*> transact(Body&& body) {
        // `body` may run several times, so it should have no effect outside the database that a
        // second run would double. It must use the connection it is given, since another would be
        // outside the transaction.
        for (int attempt = 1;; ++attempt) {
            // Taken inside the loop, so a failed attempt hands its connection back before the next
            // one begins. Being outside the try, a failure to connect goes straight to the caller.
            auto lease = pool_.take();
            PGconn* c = lease.get();
            // Tells whether BEGIN went through. A connection lost after that is not retried: the
            // loss may have hit the COMMIT, which could have taken effect, and a second run would
            // then apply the change twice.
            bool began = false;
            try {
                exec(c, "BEGIN");
                began = true;
                // A void result cannot be kept in a variable, hence the two branches.
                if constexpr (std::is_void_v<std::invoke_result_t<Body&, PGconn*>>) {
                    body(c);
                    exec(c, "COMMIT");
                    return;
                } else {
                    // Held back until COMMIT has succeeded, so a caller does not see a result
                    // whose change was undone.
                    auto result = body(c);
                    exec(c, "COMMIT");
                    return result;
                }
            } catch (const PgError& e) {
                const bool broken = PQstatus(c) != CONNECTION_OK;
                // The outcome of ROLLBACK is ignored: if it fails, the connection is not idle or
                // not healthy, and give_back drops it.
                if (began && !broken) PQclear(PQexec(c, "ROLLBACK"));
                if (broken) pool_.drop_idle();
                const bool again = retryable(e.sqlstate) || (!began && broken);
                if (!again || attempt >= attempts) throw;
            } catch (...) {
                // Other exceptions, such as a StoreError for a NUL in a parameter or a failure in
                // ICU, undo the transaction but are not retried, because the same input would most
                // likely fail again.
                if (began && PQstatus(c) == CONNECTION_OK) PQclear(PQexec(c, "ROLLBACK"));
                throw;
            }
        }
    }

    // One reading statement is a transaction of its own: no BEGIN and COMMIT round trips, and
    // safe to send again on a fresh connection when the one it went on broke.
    template <class Body> std::invoke_result_t<Body&, PGconn*> read(Body&& body) {
        // Meant for a body that sends one SELECT. Two statements sent through here would each see
        // their own snapshot and might not agree.
        for (int attempt = 1;; ++attempt) {
            auto lease = pool_.take();
            PGconn* c = lease.get();
            try {
                return body(c);
            } catch (const PgError& e) {
                const bool broken = PQstatus(c) != CONNECTION_OK;
                if (broken) pool_.drop_idle();
                // Unlike transact(), this also retries when the connection broke midway, since
                // reading twice changes nothing. The idle connections were dropped just above, so
                // the next take() does not pick one of them.
                if (!(broken || retryable(e.sqlstate)) || attempt >= attempts) throw;
            }
        }
    }

    // Expects the columns id, name and password_hash in that order, as both callers select them.
    static std::optional<Account> one_account(const Result& r) {
        if (r.rows() == 0) return std::nullopt;
        return Account{r.int64(0, 0), r.text(0, 1), r.text(0, 2)};
    }

    // More lenient than Result's own conversion: it reads text that keep_result stored, and what
    // cannot be parsed gives 0.
    static std::int64_t to_int64(std::string_view s) {
        std::int64_t v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        return v;
    }

    static std::int64_t floor_div(std::int64_t a, std::int64_t b) {
        // C++ division rounds toward zero, so a negative quotient with a remainder is lowered by
        // one: -1 by 86,400 gives -1, not 0. Times before 1970 thus fall on the right day.
        return a / b - (a % b != 0 && (a < 0) != (b < 0));
    }

    // Claims (account, key) for `report`. Nothing when the key is new (the caller applies the
    // change and keeps its result); else the report and result kept with the key. A concurrent
    // claim of the same key makes the insert wait until that transaction ends.
    static std::optional<std::pair<std::string, std::string>>
    claim_key(PGconn* c, std::int64_t account, std::string_view key, const std::string& report) {
        // RETURNING gives a row only if the insert took place. The result is filled in by
        // keep_result before the commit, so other transactions do not see a claim that still lacks
        // its answer.
        const auto claimed = exec(c,
                                  "INSERT INTO report_keys (account, key, report, result, created) "
                                  "VALUES ($1, $2, $3, '', extract(epoch FROM now())::bigint) "
                                  "ON CONFLICT (account, key) DO NOTHING RETURNING 1",
                                  {account, key, report});
        if (claimed.rows() == 1) return std::nullopt;
        // At READ COMMITTED a new statement takes a new snapshot, so it sees the row committed by
        // the transaction the insert waited for.
        const auto kept = exec(c,
                               "SELECT report, result FROM report_keys "
                               "WHERE account = $1 AND key = $2",
                               {account, key});
        // Pruned between the two statements: the whole transaction goes again.
        if (kept.rows() == 0) throw PgError("report key vanished", "40001");
        return std::pair{kept.text(0, 0), kept.text(0, 1)};
    }

    // Belongs in the transaction where claim_key returned nothing; without this call a repeated
    // report would find no answer to give.
    static void keep_result(PGconn* c, std::int64_t account, std::string_view key,
                            const std::string& result) {
        exec(c, "UPDATE report_keys SET result = $3 WHERE account = $1 AND key = $2",
             {account, key, result});
    }

    // Shared by incrementing and raising, which differ in their SQL. That SQL must take account,
    // id, steps and maximum as $1 to $4 and return current_steps and unlocked.
    AchievementState change_achievement(const char* sql, std::int64_t account, std::string_view id,
                                        std::int64_t steps, std::int64_t max_steps,
                                        std::string_view key) {
        maybe_prune();
        // Bounded, so that current + steps stays far from overflow.
        const std::int64_t cap = std::max<std::int64_t>(max_steps, 0);
        // With a maximum of 10, steps of -3 become 0 and 15 become 10. The cap is raised to at
        // least 0 first because std::clamp requires its lower bound not to exceed the upper. A
        // maximum of 0 unlocks the achievement on its first report.
        const std::int64_t add = std::clamp<std::int64_t>(steps, 0, cap);
        const std::string report = "achievement " + std::string(id);
        return transact([&](PGconn* c) {
            if (const auto kept = claim_key(c, account, key, report)) {
                if (kept->first == report) return decode_achievement(id, kept->second);
                // The key was spent on another report: change nothing, answer the state.
                const auto r = exec(c,
                                    "SELECT current_steps, unlocked FROM achievements "
                                    "WHERE account = $1 AND achievement = $2",
                                    {account, id});
                // An achievement without a row is answered as zero steps and locked, and no row is
                // made for it.
                return r.rows() ? AchievementState{std::string(id), r.int64(0, 0), r.boolean(0, 1)}
                                : AchievementState{std::string(id), 0, false};
            }
            const auto r = exec(c, sql, {account, id, add, cap});
            AchievementState state{std::string(id), r.int64(0, 0), r.boolean(0, 1)};
            keep_result(c, account, key, encode(state));
            return state;
        });
    }

    // Runs the migrations the database still lacks, all in one transaction. PostgreSQL can roll
    // back schema changes, so a failing step leaves both the tables and the version as they were.
    void migrate() {
        transact([&](PGconn* c) {
            // Taken before the version is read: a process that had to wait then sees the version
            // the other one committed and skips the finished migrations. The lock is released when
            // the transaction ends.
            exec(c, "SELECT pg_advisory_xact_lock($1)", {migration_lock});
            exec(c, "CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
            auto r = exec(c, "SELECT version FROM schema_version");
            if (r.rows() == 0) exec(c, "INSERT INTO schema_version (version) VALUES (0)");
            // `r` still holds the answer from before the insert, so a new database counts as
            // version 0.
            const auto at = r.rows() ? r.int64(0, 0) : 0;
            const auto known = static_cast<std::int64_t>(migrations.size());
            if (at > known)
                throw StoreError("the database is at schema version " + std::to_string(at) +
                                 ", newer than this service (" + std::to_string(known) + ")");
            // At version 1 of 2 this runs migrations[1] and records 2. Databases do not repeat
            // migrations they have passed, so a schema change needs a new entry at the end rather
            // than an edit to an existing one.
            for (auto v = at; v < known; ++v) {
                for (const auto& step : migrations[static_cast<std::size_t>(v)]) {
                    if (const auto* sql = std::get_if<const char*>(&step))
                        exec(c, *sql);
                    else
                        std::get<void (*)(PGconn*)>(step)(c);
                }
                exec(c, "UPDATE schema_version SET version = $1", {v + 1});
            }
        });
    }

    // Names are unique by lower(name), which folds by the database's character type: one that
    // folds only ASCII (LC_CTYPE C) would let "JÖRG" in beside "Jörg".
    void check_case_folding() {
        // The server folds the capitals and compares them with the expected small letters. One
        // Latin, Greek or Cyrillic letter left unfolded makes the answer false.
        const bool folds = read([&](PGconn* c) {
            return exec(c, "SELECT lower($1) = $2", {"ÄÖÜ ΣΔ ЖЯ", "äöü σδ жя"}).boolean(0, 0);
        });
        if (!folds)
            throw StoreError("the database folds no letters beyond ASCII to lower case: create it "
                             "with a UTF-8 character type (LC_CTYPE such as C.UTF-8 or "
                             "en_US.UTF-8)");
    }

    // Report keys are kept 30 days and sessions until they expire; the database's clock
    // decides, so that every process prunes alike.
    void prune() {
        // Deleting a report key ends its protection: the same key sent later counts as a new
        // report and is applied again.
        transact([&](PGconn* c) {
            exec(c,
                 "DELETE FROM report_keys WHERE created < extract(epoch FROM now())::bigint - $1",
                 {key_days * day_seconds});
            exec(c, "DELETE FROM sessions WHERE expires <= extract(epoch FROM now())::bigint");
        });
        // Reached only if the deletion succeeded. The due time is a bare tick count of the steady
        // clock, which does not jump when the system time is set.
        next_prune_.store(
            (std::chrono::steady_clock::now() + prune_every).time_since_epoch().count());
    }

    void maybe_prune() {
        // Cheap enough for the start of a write: until the hour is over it costs one clock reading
        // and one atomic load.
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        auto due = next_prune_.load();
        if (now < due) return;
        // One caller prunes; the others go on.
        if (!next_prune_.compare_exchange_strong(
                due, now + std::chrono::steady_clock::duration(prune_every).count()))
            return;
        // The due time has already been moved on by the exchange above, so a failure here does not
        // make the following calls try again at once.
        try {
            prune();
        } catch (const StoreError&) {
            // Pruning waits for the next hour; the call that came here goes on.
        }
    }

    // One checker serves the store's calling threads, which use it only through its const call
    // operator.
    NameSkeleton skeleton_;
    Pool pool_;
    // Kept per process: processes sharing a database each prune on their own schedule, and finding
    // the rows already deleted does no harm.
    std::atomic<std::chrono::steady_clock::rep> next_prune_{0};
};

} // namespace

// The address goes to libpq as given. Throws StoreError if the first connection fails, the
// database does not fold letters as needed, or its schema is newer than this service knows.
std::unique_ptr<Store> open_pg_store(const std::string& conninfo) {
    return std::make_unique<PgStore>(conninfo);
}

} // namespace services
