/*
 * Keeps accounts, sessions, achievements, scores, reports and usage events in one SQLite file
 * behind the Store interface. Calls share a single connection, so a public method takes the mutex,
 * gets a prepared statement from a cache, binds and steps it, and copies the rows out before the
 * statement is reset. Writes run in a transaction that rolls back unless commit is reached, and
 * commits are counted so that old reports and sessions are swept from time to time. Opening has a
 * fixed order: connection settings, schema migrations, then a first sweep, which needs the
 * migrated tables.
 */
#include "services_server/sqlite_store.hpp"

#include "services_server/names.hpp"

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace services {

namespace {

// Bounds two waits: SQLite's own wait for another connection's lock, and the retry loop in
// enter_wal. A write waits with mutex_ held, so other calls on the same store can be held up just
// as long.
constexpr int busy_timeout_ms = 10000;
constexpr std::int64_t key_lifetime = 30 * 86400; // idempotency keys are kept 30 days
// Counts commits, not rows; a transaction that rolls back does not count.
constexpr int writes_between_cleanups = 1000;

// Gives every account the skeleton of its name (below, with the statements it needs).
void fill_name_skeletons(sqlite3* db);

// A step of a migration: SQL, or work SQL cannot do (the skeletons come from ICU).
using MigrationStep = std::variant<const char*, void (*)(sqlite3*)>;

// Each entry takes the schema one version further; a database is at the version of the entries
// it has run. Entries are never changed once released, only added.
const std::vector<std::vector<MigrationStep>> migrations = {
    {R"sql(
    CREATE TABLE accounts (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL,
        name_key TEXT NOT NULL UNIQUE,
        password_hash TEXT NOT NULL,
        created INTEGER NOT NULL
    );
    CREATE TABLE sessions (
        token_hash TEXT PRIMARY KEY,
        account INTEGER NOT NULL REFERENCES accounts(id),
        expires INTEGER NOT NULL
    ) WITHOUT ROWID;
    CREATE INDEX sessions_expires ON sessions(expires);
    CREATE TABLE achievements (
        account INTEGER NOT NULL REFERENCES accounts(id),
        id TEXT NOT NULL,
        current_steps INTEGER NOT NULL,
        unlocked INTEGER NOT NULL,
        PRIMARY KEY (account, id)
    ) WITHOUT ROWID;
    CREATE TABLE scores (
        leaderboard TEXT NOT NULL,
        account INTEGER NOT NULL REFERENCES accounts(id),
        score INTEGER NOT NULL,
        updated INTEGER NOT NULL,
        PRIMARY KEY (leaderboard, account)
    ) WITHOUT ROWID;
    CREATE INDEX scores_rank ON scores(leaderboard, score DESC, updated, account);
    CREATE TABLE reports (
        account INTEGER NOT NULL,
        key TEXT NOT NULL,
        kind TEXT NOT NULL,
        target TEXT NOT NULL,
        steps INTEGER NOT NULL DEFAULT 0,
        unlocked INTEGER NOT NULL DEFAULT 0,
        best INTEGER NOT NULL DEFAULT 0,
        created INTEGER NOT NULL,
        PRIMARY KEY (account, key)
    ) WITHOUT ROWID;
    CREATE INDEX reports_created ON reports(created);
    CREATE TABLE events (
        id INTEGER PRIMARY KEY,
        account INTEGER NOT NULL,
        key TEXT NOT NULL,
        name TEXT NOT NULL,
        time INTEGER NOT NULL,
        day TEXT NOT NULL,
        values_json TEXT NOT NULL,
        device_json TEXT NOT NULL,
        received INTEGER NOT NULL,
        UNIQUE (account, key)
    );
    CREATE INDEX events_time ON events(time);
    )sql"},
    {
        "ALTER TABLE accounts ADD COLUMN name_skeleton TEXT",
        fill_name_skeletons,
        "CREATE UNIQUE INDEX accounts_name_skeleton ON accounts(name_skeleton)",
    },
};

// Wall-clock seconds, because the stored times must still mean the same after a restart. The
// deadline in enter_wal uses the steady clock instead, which does not jump when the system time is
// set.
std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Owns one prepared statement and turns SQLite error codes into StoreError. Parameters are
// numbered from 1 but result columns from 0. The error text is read from the connection, so it
// belongs to this statement only while no other thread uses that connection.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
            SQLITE_OK)
            throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, std::int64_t v) {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Statement& bind(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite copy the text during the call, so callers may bind
        // temporaries such as the result of name_key(name).
        check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row to read.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string text(int col) const {
        // The text is fetched before its length, since fetching may convert the value and change
        // the byte count. SQLite's pointer dies at the next step or reset, hence the copy; NULL
        // becomes an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
    // Makes the statement ready for its next use. The result of sqlite3_reset is ignored because
    // it only repeats an error that step has already thrown. Clearing the bindings turns a
    // forgotten parameter into NULL instead of a value left by the previous call.
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK) throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Gives every account the skeleton of its name; the oldest of look-alikes made before skeletons
// were kept holds it, the others keep their names without one (NULL is not unique).
void fill_name_skeletons(sqlite3* db) {
    const NameSkeleton skeleton;
    // Reading in id order is what makes the oldest account win: ids 3 and 8 with the same skeleton
    // leave it with 3, and 8 is skipped below. The unique index is created only after this step,
    // when no duplicates are left.
    Statement read(db, "SELECT id, name FROM accounts ORDER BY id");
    Statement write(db, "UPDATE accounts SET name_skeleton = ? WHERE id = ?");
    std::unordered_set<std::string> held;
    while (read.step()) {
        auto s = skeleton(read.text(1));
        if (!held.insert(s).second) continue;
        write.bind(1, s).bind(2, read.integer(0));
        write.step();
        write.reset();
    }
}

class SqliteStore final : public Store {
public:
    explicit SqliteStore(const std::string& path) {
        // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use it
        // at once; mutex_ sees to that.
        const int rc = sqlite3_open_v2(
            path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        if (rc != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and has to be
            // closed. The message is copied first because closing frees it.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open " + path + ": " + msg);
        }
        try {
            // Set first, so that the transactions of migrate and cleanup already wait for other
            // processes.
            sqlite3_busy_timeout(db_, busy_timeout_ms);
            enter_wal();
            // This and foreign_keys are settings of the connection, not of the file, so they are
            // made at each open. They must come before migrate, as SQLite does not change them
            // inside a transaction. FULL makes a commit in WAL mode wait for the disk.
            exec("PRAGMA synchronous=FULL");
            exec("PRAGMA foreign_keys=ON");
            migrate();
            cleanup();
        } catch (...) {
            // The destructor does not run when the constructor throws, so the same teardown is
            // done here. Statements go first: sqlite3_close refuses a connection that still has
            // unfinalized ones.
            statements_.clear();
            sqlite3_close(db_);
            throw;
        }
    }

    ~SqliteStore() override {
        statements_.clear();
        sqlite3_close(db_);
    }

    std::optional<Account> create_account(std::string_view name,
                                          std::string_view password_hash) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        // Either unique column refuses the name.
        auto& s = statement("INSERT INTO accounts(name, name_key, name_skeleton, password_hash, "
                            "created) VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");
        Reset r(s);
        s.bind(1, name).bind(2, name_key(name)).bind(3, skeleton_(name)).bind(4, password_hash);
        s.bind(5, unix_now());
        s.step();
        // Zero changes means the insert met a conflict and was skipped; returning here lets tx
        // roll back.
        if (sqlite3_changes(db_) == 0) return std::nullopt;
        Account a{sqlite3_last_insert_rowid(db_), std::string(name), std::string(password_hash)};
        tx.commit();
        return a;
    }

    std::optional<Account> find_account(std::string_view name) override {
        std::lock_guard lock(mutex_);
        auto& s = statement("SELECT id, name, password_hash FROM accounts WHERE name_key = ?");
        Reset r(s);
        s.bind(1, name_key(name));
        if (!s.step()) return std::nullopt;
        return Account{s.integer(0), s.text(1), s.text(2)};
    }

    bool name_taken(std::string_view name) override {
        // Worked out before the lock is taken, so skeleton_ can be in use by several threads at
        // once. The answer may be outdated as soon as it is returned; create_account decides for
        // itself through the unique columns.
        const auto wanted = skeleton_(name);
        std::lock_guard lock(mutex_);
        auto& s = statement("SELECT 1 FROM accounts WHERE name_skeleton = ?");
        Reset r(s);
        s.bind(1, wanted);
        return s.step();
    }

    std::optional<Account> account(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        auto& s = statement("SELECT id, name, password_hash FROM accounts WHERE id = ?");
        Reset r(s);
        s.bind(1, id);
        if (!s.step()) return std::nullopt;
        return Account{s.integer(0), s.text(1), s.text(2)};
    }

    void add_session(std::int64_t account, std::string_view token_hash,
                     std::int64_t expires) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        // A plain INSERT: a token hash already present, or an account that does not exist (foreign
        // keys are on), throws and nothing is kept.
        auto& s = statement("INSERT INTO sessions(token_hash, account, expires) VALUES (?, ?, ?)");
        Reset r(s);
        s.bind(1, token_hash).bind(2, account).bind(3, expires);
        s.step();
        tx.commit();
    }

    std::optional<std::int64_t> session_account(std::string_view token_hash,
                                                std::int64_t now) override {
        std::lock_guard lock(mutex_);
        // A session ends at the second it expires: with expires = 1000 it is found at 999 and not
        // at 1000. cleanup deletes by the matching condition, so it removes no session that is
        // still valid by the same clock.
        auto& s = statement("SELECT account FROM sessions WHERE token_hash = ? AND expires > ?");
        Reset r(s);
        s.bind(1, token_hash).bind(2, now);
        if (!s.step()) return std::nullopt;
        return s.integer(0);
    }

    bool end_session(std::string_view token_hash) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        auto& s = statement("DELETE FROM sessions WHERE token_hash = ?");
        Reset r(s);
        s.bind(1, token_hash);
        s.step();
        // Read before the commit, because commit may run cleanup, whose own deletes replace this
        // count. An expired session not yet swept also counts as ended.
        const bool ended = sqlite3_changes(db_) > 0;
        tx.commit();
        return ended;
    }

    AchievementState increment_achievement(std::int64_t account, std::string_view id,
                                           std::int64_t steps, std::int64_t max_steps,
                                           std::string_view key) override {
        return change_achievement(account, id, steps, max_steps, key, false);
    }

    AchievementState raise_achievement(std::int64_t account, std::string_view id,
                                       std::int64_t steps, std::int64_t max_steps,
                                       std::string_view key) override {
        return change_achievement(account, id, steps, max_steps, key, true);
    }

    // Lists only achievements that have a row, that is, those with at least one stored report;
    // others are absent rather than listed with zero steps.
    std::vector<AchievementState> achievements(std::int64_t account) override {
        std::lock_guard lock(mutex_);
        auto& s = statement("SELECT id, current_steps, unlocked FROM achievements "
                            "WHERE account = ? ORDER BY id");
        Reset r(s);
        s.bind(1, account);
        std::vector<AchievementState> out;
        while (s.step())
            out.push_back({s.text(0), s.integer(1), s.integer(2) != 0});
        return out;
    }

    std::int64_t report_score(std::int64_t account, std::string_view leaderboard,
                              std::int64_t score, std::string_view key) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        // A repeated key gets the answer kept from the first time, and the score sent with it is
        // ignored. The early return rolls back a transaction that has written nothing.
        if (auto seen = seen_report(account, key)) return seen->best;
        // The best is worked out here as well as in the upsert, which does not return it. With 500
        // stored, a report of 450 answers 500 and leaves the row alone, another 500 keeps the old
        // time, and 620 replaces both score and time.
        std::int64_t best = score;
        {
            auto& s = statement("SELECT score FROM scores WHERE leaderboard = ? AND account = ?");
            // The inner block resets this read before the write below starts.
            Reset r(s);
            s.bind(1, leaderboard).bind(2, account);
            if (s.step()) best = std::max(best, s.integer(0));
        }
        {
            // Only a better score moves the time that orders equal scores.
            auto& s = statement(
                "INSERT INTO scores(leaderboard, account, score, updated) VALUES (?, ?, ?, ?) "
                "ON CONFLICT(leaderboard, account) DO UPDATE SET score = excluded.score, "
                "updated = excluded.updated WHERE excluded.score > scores.score");
            Reset r(s);
            s.bind(1, leaderboard).bind(2, account).bind(3, score).bind(4, unix_now());
            s.step();
        }
        keep_report(account, key, "score", leaderboard, 0, false, best);
        tx.commit();
        return best;
    }

    std::vector<ScoreEntry> top_scores(std::string_view leaderboard, int limit) override {
        std::lock_guard lock(mutex_);
        auto& s = statement("SELECT a.name, s.score FROM scores s JOIN accounts a "
                            "ON a.id = s.account WHERE s.leaderboard = ? "
                            "ORDER BY s.score DESC, s.updated, s.account LIMIT ?");
        Reset r(s);
        s.bind(1, leaderboard).bind(2, std::int64_t{limit});
        std::vector<ScoreEntry> out;
        while (s.step()) {
            // The rank starts as the position in the list, so ties leave a gap after them: scores
            // 900, 800, 800, 700 get ranks 1, 2, 2, 4.
            ScoreEntry e{static_cast<std::int64_t>(out.size()) + 1, s.text(0), s.integer(1)};
            // Equal scores share a rank: the one of the first of them.
            if (!out.empty() && out.back().score == e.score) e.rank = out.back().rank;
            out.push_back(std::move(e));
        }
        return out;
    }

    std::optional<ScoreEntry> player_score(std::string_view leaderboard,
                                           std::int64_t account) override {
        std::lock_guard lock(mutex_);
        // The rank is one more than the number of strictly higher scores, which agrees with
        // top_scores: among 900, 800, 800, 700, both 800s have one above them and rank 2, and 700
        // has three and ranks 4.
        auto& s = statement(
            "SELECT a.name, s.score, (SELECT count(*) FROM scores o WHERE o.leaderboard = "
            "s.leaderboard AND o.score > s.score) FROM scores s JOIN accounts a ON a.id = "
            "s.account WHERE s.leaderboard = ? AND s.account = ?");
        Reset r(s);
        s.bind(1, leaderboard).bind(2, account);
        if (!s.step()) return std::nullopt;
        return ScoreEntry{s.integer(2) + 1, s.text(0), s.integer(1)};
    }

    // Stores the batch in one transaction, so an error keeps none of it. Events whose key the
    // account has already used are skipped and not counted, so sending a batch again adds only
    // what was missing.
    int add_events(std::int64_t account, const std::vector<Event>& events) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        auto& s = statement(
            "INSERT INTO events(account, key, name, time, day, values_json, device_json, "
            "received) VALUES (?, ?, ?, ?, strftime('%Y-%m-%d', ?, 'unixepoch'), ?, ?, ?) "
            "ON CONFLICT(account, key) DO NOTHING");
        const auto now = unix_now();
        int added = 0;
        for (const auto& e : events) {
            // Inside the loop, because the one statement has to be reset after each event before
            // it can be bound again.
            Reset r(s);
            // The time is bound twice: as it stands for the time column, and as the input from
            // which strftime derives the UTC day.
            s.bind(1, account).bind(2, e.key).bind(3, e.name).bind(4, e.time).bind(5, e.time);
            s.bind(6, e.values_json).bind(7, e.device_json.empty() ? "{}" : e.device_json);
            s.bind(8, now);
            s.step();
            added += sqlite3_changes(db_);
        }
        tx.commit();
        return added;
    }

    std::vector<EventCount> event_counts(int days, std::int64_t now) override {
        std::lock_guard lock(mutex_);
        // Start of the first UTC day counted, with today as the last of them. For now = 200000 and
        // days = 2: day 2 - 2 + 1 = 1, so counting starts at 86400, the start of yesterday. Zero
        // or negative days count as 1. There is no upper bound, so events dated later than now are
        // included.
        const std::int64_t first_day = (now / 86400 - std::max(days, 1) + 1) * 86400;
        auto& s = statement("SELECT day, name, count(*) FROM events WHERE time >= ? "
                            "GROUP BY day, name ORDER BY day, name");
        Reset r(s);
        s.bind(1, first_day);
        std::vector<EventCount> out;
        while (s.step())
            out.push_back({s.text(0), s.text(1), s.integer(2)});
        return out;
    }

    // Deletes at most limit events, in no set order, so that one call holds the locks for a
    // bounded amount of work. A result below the limit means that no older event was left.
    int delete_events_before(std::int64_t time, int limit) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        // The limit sits in a subquery because SQLite accepts LIMIT directly on DELETE only when
        // built with that option.
        auto& s = statement("DELETE FROM events WHERE id IN "
                            "(SELECT id FROM events WHERE time < ? LIMIT ?)");
        Reset r(s);
        s.bind(1, time).bind(2, std::int64_t{limit});
        s.step();
        const int deleted = sqlite3_changes(db_);
        tx.commit();
        return deleted;
    }

    int schema_version() override {
        std::lock_guard lock(mutex_);
        return read_version();
    }

private:
    // Resets a cached statement on any way out of a scope, exceptions included. Without it a
    // half-read SELECT would keep its read transaction open and the next user would start in the
    // middle of its rows. Declared after the Transaction, it is destroyed first, so the statement
    // is reset before a rollback.
    struct Reset {
        explicit Reset(Statement& statement) : stmt(statement) {}
        ~Reset() { stmt.reset(); }
        Statement& stmt;
    };

    // BEGIN IMMEDIATE takes the write lock at once: two processes on one file then wait for
    // each other at the start instead of failing at their first write.
    class Transaction {
    public:
        // Transactions do not nest: SQLite refuses BEGIN inside another one, and exec throws. The
        // destructor does not run then, so no rollback is sent for the outer transaction.
        explicit Transaction(SqliteStore& store) : store_(store) { store_.exec("BEGIN IMMEDIATE"); }
        ~Transaction() {
            if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit() {
            store_.exec("COMMIT");
            // Set only once COMMIT has succeeded, so a failed commit is still rolled back. It
            // comes before after_write because that may open a transaction of its own for cleanup,
            // and this one must no longer roll anything back.
            done_ = true;
            store_.after_write();
        }

    private:
        SqliteStore& store_;
        bool done_ = false;
    };

    // The answer given to a report when it was first handled. A score fills best and leaves steps
    // at 0; an achievement fills steps and unlocked and leaves best at 0.
    struct SeenReport {
        std::string target;
        std::int64_t steps = 0;
        bool unlocked = false;
        std::int64_t best = 0;
    };

    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // Copied before the buffer is freed; SQLite allocates it and the caller has to release
            // it.
            std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw StoreError("sqlite: " + msg + " (" + sql + ")");
        }
    }

    // Switching a new file to WAL takes it whole for a moment, and SQLite does not wait for
    // that lock by the busy timeout: services starting together on one file try again.
    void enter_wal() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms);
        for (;;) {
            // Uses the raw calls instead of Statement because the loop needs the result code to
            // tell a lock from a real failure, and StoreError carries only text.
            sqlite3_stmt* stmt = nullptr;
            int rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr);
            std::string mode;
            if (rc == SQLITE_OK) {
                rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW) {
                    const auto* text = sqlite3_column_text(stmt, 0);
                    mode = text ? reinterpret_cast<const char*>(text) : "";
                    rc = SQLITE_OK;
                }
            }
            sqlite3_finalize(stmt);
            if (rc == SQLITE_OK) {
                // SQLite reports a refused switch not as an error but by answering with the mode
                // it stayed in; an in-memory database answers "memory".
                if (mode != "wal")
                    throw StoreError("sqlite: the file cannot be kept in WAL mode (" + mode + ")");
                return;
            }
            if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) ||
                std::chrono::steady_clock::now() > deadline)
                throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Prepares a statement at first use and returns the same object afterwards. The cache compares
    // the address of the SQL, not its text, so pass string literals only: a buffer freed and
    // reused at the same address would fetch the wrong statement. A caller must be done with a
    // statement before the same one is asked for again.
    Statement& statement(const char* sql) {
        auto it = statements_.find(sql);
        if (it == statements_.end())
            it = statements_.emplace(sql, std::make_unique<Statement>(db_, sql)).first;
        return *it->second;
    }

    int read_version() {
        auto& s = statement("SELECT version FROM schema_version");
        Reset r(s);
        return s.step() ? static_cast<int>(s.integer(0)) : 0;
    }

    // Brings the file to the newest schema in a single transaction, so a failure at any step
    // leaves the old version whole. The version is read after BEGIN IMMEDIATE: of two processes
    // starting together, the second waits, then sees the first one's work and has nothing to do.
    void migrate() {
        Transaction tx(*this);
        exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        const int known = static_cast<int>(std::size(migrations));
        int version = read_version();
        if (version > known)
            throw StoreError("the database is at schema version " + std::to_string(version) +
                             ", newer than this service knows (" + std::to_string(known) + ")");
        if (version == known) return;
        // The version is also the index of the next entry to run. With two entries, a new file
        // (version 0) runs both, and a file at version 1 runs only the second.
        for (; version < known; ++version)
            for (const auto& step : migrations[static_cast<std::size_t>(version)]) {
                if (const auto* sql = std::get_if<const char*>(&step))
                    exec(*sql);
                else
                    std::get<void (*)(sqlite3*)>(step)(db_);
            }
        statements_.clear();
        // The table holds a single row, replaced in the same transaction as the schema changes it
        // describes.
        exec("DELETE FROM schema_version");
        auto& s = statement("INSERT INTO schema_version(version) VALUES (?)");
        Reset r(s);
        s.bind(1, std::int64_t{known});
        s.step();
        tx.commit();
    }

    // Called after each successful commit with the lock still held. The 1000th commit since the
    // last sweep pays for the next one. The caller's data is already stored by then, so a failed
    // sweep must not turn its success into an error; the next try comes about 1000 commits later.
    void after_write() {
        if (++writes_ < writes_between_cleanups) return;
        writes_ = 0;
        try {
            cleanup();
        } catch (const StoreError&) {
            // Cleaning up is only housekeeping; it is tried again later.
        }
    }

    void cleanup() {
        const auto now = unix_now();
        Transaction tx(*this);
        {
            auto& s = statement("DELETE FROM reports WHERE created < ?");
            Reset r(s);
            // Once a report is deleted its key is forgotten, and the same key sent again counts as
            // a new report.
            s.bind(1, now - key_lifetime);
            s.step();
        }
        {
            auto& s = statement("DELETE FROM sessions WHERE expires <= ?");
            Reset r(s);
            s.bind(1, now);
            s.step();
        }
        // The commit below calls after_write, which raises this to 0, so the count starts afresh
        // and cleanup does not call itself again.
        writes_ = -1; // this commit's own count
        tx.commit();
    }

    // Looks up by account and key alone, so an account's scores and achievements share one set of
    // keys. Call it inside the transaction that will store the report, so that no other writer can
    // add the key in between.
    std::optional<SeenReport> seen_report(std::int64_t account, std::string_view key) {
        auto& s = statement(
            "SELECT target, steps, unlocked, best FROM reports WHERE account = ? AND key = ?");
        Reset r(s);
        s.bind(1, account).bind(2, key);
        if (!s.step()) return std::nullopt;
        return SeenReport{s.text(0), s.integer(1), s.integer(2) != 0, s.integer(3)};
    }

    void keep_report(std::int64_t account, std::string_view key, std::string_view kind,
                     std::string_view target, std::int64_t steps, bool unlocked,
                     std::int64_t best) {
        // A plain INSERT that relies on seen_report having found nothing in the same transaction;
        // a duplicate key would throw and undo the change it belongs to.
        auto& s = statement("INSERT INTO reports(account, key, kind, target, steps, unlocked, "
                            "best, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        Reset r(s);
        s.bind(1, account).bind(2, key).bind(3, kind).bind(4, target).bind(5, steps);
        s.bind(6, std::int64_t{unlocked}).bind(7, best).bind(8, unix_now());
        s.step();
    }

    AchievementState change_achievement(std::int64_t account, std::string_view id,
                                        std::int64_t steps, std::int64_t max_steps,
                                        std::string_view key, bool raise) {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        // A repeated key returns the state as it was after the first report, even if the
        // achievement has moved on since.
        if (auto seen = seen_report(account, key))
            return {std::move(seen->target), seen->steps, seen->unlocked};
        AchievementState st{std::string(id), 0, false};
        {
            auto& s = statement("SELECT current_steps, unlocked FROM achievements "
                                "WHERE account = ? AND id = ?");
            Reset r(s);
            s.bind(1, account).bind(2, id);
            if (s.step()) {
                st.current_steps = s.integer(0);
                st.unlocked = s.integer(1) != 0;
            }
        }
        // Steps never go down and stop at max_steps. From 40 with a maximum of 50, an increment of
        // 30 wants 70 and gets 50, which unlocks, while raising to 30 stays at 40. If the stored
        // value is 60 and the maximum is now 50, the outer max keeps 60. Once unlocked, an
        // achievement stays so even if the maximum grows later.
        const auto wanted = raise ? std::max(st.current_steps, steps) : st.current_steps + steps;
        st.current_steps = std::max(st.current_steps, std::min(wanted, max_steps));
        st.unlocked = st.unlocked || st.current_steps >= max_steps;
        {
            auto& s = statement("INSERT INTO achievements(account, id, current_steps, unlocked) "
                                "VALUES (?, ?, ?, ?) ON CONFLICT(account, id) DO UPDATE SET "
                                "current_steps = excluded.current_steps, "
                                "unlocked = excluded.unlocked");
            Reset r(s);
            s.bind(1, account).bind(2, id).bind(3, st.current_steps);
            s.bind(4, std::int64_t{st.unlocked});
            s.step();
        }
        // Kept in the same transaction as the progress, so either both are stored or neither is,
        // and a retry cannot count the steps twice while the report is kept.
        keep_report(account, key, raise ? "progress" : "increment", id, st.current_steps,
                    st.unlocked, 0);
        tx.commit();
        return st;
    }

    NameSkeleton skeleton_;
    sqlite3* db_ = nullptr;
    // Guards the connection, the cached statements and writes_. It is not recursive, so the
    // private helpers expect it to be held already, except change_achievement, which takes it for
    // its two callers. The constructor works without it, as no other thread can have the object
    // yet.
    std::mutex mutex_;
    std::unordered_map<const char*, std::unique_ptr<Statement>> statements_;
    // Commits since the last sweep; cleanup sets it to -1 for a moment to leave out its own.
    int writes_ = 0;
};

} // namespace

// Creates the file when it does not exist, but not the folder it is in. The store comes back
// migrated and swept; a failure on the way throws and leaves no connection open.
std::unique_ptr<Store> open_sqlite_store(const std::string& path) {
    return std::make_unique<SqliteStore>(path);
}

} // namespace services
