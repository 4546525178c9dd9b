/*
 * Keeps entries waiting to be sent in one SQLite table, in a file when that can be opened and set
 * up, otherwise in memory. push appends a row and returns its number, front reads the oldest rows
 * of a kind, and remove deletes the numbers it is given. Reading takes nothing out, so an entry
 * comes back from front until it is removed, cleared or trimmed.
 */
#include "services/report_queue.hpp"

#include "engine/log.hpp"

#include <sqlite3.h>

namespace services {

namespace {
// AUTOINCREMENT keeps SQLite from giving a deleted row's number to a new one, so a late remove
// cannot hit a newer entry.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS queue (seq INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT "
    "NULL, target TEXT NOT NULL, body TEXT NOT NULL)";

// An empty view may hold a null pointer, which SQLite would bind as NULL and the NOT NULL columns
// refuse. SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
void bind_text(sqlite3_stmt* st, int index, std::string_view text) {
    sqlite3_bind_text(st, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

std::string column_text(sqlite3_stmt* st, int column) {
    const auto* text = sqlite3_column_text(st, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(st, column)))
                : std::string();
}

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        // A statement that fails to prepare is held as null, which the bool conversion reports;
        // finalizing null does nothing, so the destructor needs no check.
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) st_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return st_; }
    explicit operator bool() const { return st_ != nullptr; }

private:
    sqlite3_stmt* st_ = nullptr;
};
} // namespace

ReportQueue::ReportQueue(const std::filesystem::path& file, engine::Log* log) : log_(log) {
    if (!file.empty()) {
        const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK) {
            // Waits up to two seconds for another connection's lock before a statement fails as
            // busy.
            sqlite3_busy_timeout(db_, 2000);
            // The chain stops at the first failure, and the file is used only if all three steps
            // succeed.
            on_disk_ =
                exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=FULL") && exec(kSchema);
        }
        // SQLite usually hands back a handle even when opening fails, and it has to be closed. The
        // message is read from it first; the null set afterwards leads on to the database in
        // memory.
        if (!on_disk_) {
            if (log_)
                log_->error("the game service's queue {} cannot be used ({}); reports are kept "
                            "until the app ends",
                            file.string(), db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    if (!db_) {
        sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        exec(kSchema);
    }
}

ReportQueue::~ReportQueue() {
    // Statements are local to their methods and finalized there; one left open would make
    // sqlite3_close refuse.
    sqlite3_close(db_);
}

bool ReportQueue::exec(const char* sql) const {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        if (log_)
            log_->error("game service queue: {} failed: {}", sql, err ? err : "unknown error");
        // SQLite allocated the message, so sqlite3_free has to release it; null is accepted.
        sqlite3_free(err);
        return false;
    }
    return true;
}

std::int64_t ReportQueue::push(Kind kind, std::string_view target, std::string_view body) {
    Statement st(db_, "INSERT INTO queue (kind, target, body) VALUES (?, ?, ?)");
    if (st) {
        sqlite3_bind_int(st.get(), 1, static_cast<int>(kind));
        bind_text(st.get(), 2, target);
        bind_text(st.get(), 3, body);
        // Numbers given by AUTOINCREMENT start at 1, which leaves 0 free to mean failure.
        if (sqlite3_step(st.get()) == SQLITE_DONE) return sqlite3_last_insert_rowid(db_);
    }
    if (log_)
        log_->error("game service queue: a report could not be kept: {}", sqlite3_errmsg(db_));
    return 0;
}

std::vector<ReportQueue::Entry> ReportQueue::front(Kind kind, std::size_t limit) const {
    std::vector<Entry> out;
    Statement st(db_, "SELECT seq, target, body FROM queue WHERE kind = ? ORDER BY seq LIMIT ?");
    if (!st) return out;
    sqlite3_bind_int(st.get(), 1, static_cast<int>(kind));
    // A limit too large for the signed type turns negative, which SQLite takes as no limit.
    sqlite3_bind_int64(st.get(), 2, static_cast<sqlite3_int64>(limit));
    while (sqlite3_step(st.get()) == SQLITE_ROW)
        out.push_back({sqlite3_column_int64(st.get(), 0), kind, column_text(st.get(), 1),
                       column_text(st.get(), 2)});
    return out;
}

bool ReportQueue::remove(const std::vector<std::int64_t>& seqs) {
    if (seqs.empty()) return true;
    // One transaction for the whole list: the rows go together or, after a failure, stay together.
    // IMMEDIATE takes the write lock here rather than at the first DELETE.
    if (!exec("BEGIN IMMEDIATE")) return false;
    Statement st(db_, "DELETE FROM queue WHERE seq = ?");
    bool ok = static_cast<bool>(st);
    for (std::size_t i = 0; ok && i < seqs.size(); ++i) {
        // A statement that has been stepped must be reset before it can be bound again.
        sqlite3_reset(st.get());
        sqlite3_bind_int64(st.get(), 1, seqs[i]);
        // A number no longer in the table deletes nothing and still ends in SQLITE_DONE, so
        // repeating a remove succeeds.
        ok = sqlite3_step(st.get()) == SQLITE_DONE;
    }
    if (ok) return exec("COMMIT");
    exec("ROLLBACK");
    return false;
}

bool ReportQueue::clear(Kind kind) {
    Statement st(db_, "DELETE FROM queue WHERE kind = ?");
    if (!st) return false;
    sqlite3_bind_int(st.get(), 1, static_cast<int>(kind));
    return sqlite3_step(st.get()) == SQLITE_DONE;
}

std::size_t ReportQueue::size(Kind kind) const {
    Statement st(db_, "SELECT COUNT(*) FROM queue WHERE kind = ?");
    if (!st) return 0;
    sqlite3_bind_int(st.get(), 1, static_cast<int>(kind));
    if (sqlite3_step(st.get()) != SQLITE_ROW) return 0;
    return static_cast<std::size_t>(sqlite3_column_int64(st.get(), 0));
}

void ReportQueue::trim(Kind kind, std::size_t keep) {
    // The inner query picks the newest rows to stay: with rows 4, 7 and 9 and keep 2, row 4 goes.
    // A keep of 0 empties the kind. ?1 appears twice but is bound once.
    Statement st(db_, "DELETE FROM queue WHERE kind = ?1 AND seq NOT IN (SELECT seq FROM queue "
                      "WHERE kind = ?1 ORDER BY seq DESC LIMIT ?2)");
    if (!st) return;
    sqlite3_bind_int(st.get(), 1, static_cast<int>(kind));
    sqlite3_bind_int64(st.get(), 2, static_cast<sqlite3_int64>(keep));
    sqlite3_step(st.get());
}

} // namespace services
