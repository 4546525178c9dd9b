/*
 * Keeps typed settings either in one SQLite table or, for a store in memory, in a map. The
 * factories open and check the database, move an unusable file aside, and fall back to memory when
 * no file can be used. After that, getters and setters branch on memory_: the map is read and
 * written directly, while the file path goes through two prepared statements, select_ and upsert_,
 * shared by all calls. Because they are shared, each use resets its statement before binding, and
 * a row must be read before the next lookup.
 */
#include "engine/settings_store.hpp"

#include "engine/log.hpp"

#include <sqlite3.h>

#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <system_error>

namespace engine {

namespace {
// The value column has no declared type, so SQLite converts nothing and keeps each value in the
// storage class it was bound with. The getters rely on this when they test the column type.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
    "value NOT NULL) WITHOUT ROWID";

// An empty view may carry a null pointer, which SQLite would bind as NULL.
void bind_text(sqlite3_stmt* st, int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view may die
    // afterwards. The length is passed, so the text needs no terminating zero.
    sqlite3_bind_text(st, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

bool exec(sqlite3* db, const char* sql, Log& log) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        log.error("settings store: {} failed: {}", sql, err ? err : "unknown error");
        // The message is allocated by SQLite and must go back through its own free, which accepts
        // null.
        sqlite3_free(err);
        return false;
    }
    return true;
}

// A name beside `file` that holds no file yet, so an earlier damaged file is never replaced.
std::filesystem::path aside_name(const std::filesystem::path& file) {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::error_code ec;
    for (int n = 0;; ++n) {
        auto p = file;
        // A second damaged file within the same second needs the counter: if
        // settings.db.damaged-1700000000 is taken, the next try is
        // settings.db.damaged-1700000000-1.
        p += n ? fmt::format(".damaged-{}-{}", stamp, n) : fmt::format(".damaged-{}", stamp);
        if (!std::filesystem::exists(p, ec) && !ec) return p;
        // An empty path tells the caller that no free name was found or that the disk could not be
        // asked.
        if (ec || n > 1000) return {};
    }
}

// Opens and checks a file; null when it cannot be used.
sqlite3* open_checked(const std::filesystem::path& file, Log& log, std::string& why) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still returns a connection, which holds the message and has to be
        // closed. It is null when SQLite could not allocate one, and then only the code can be
        // turned into text.
        why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return nullptr;
    }
    // Another process holding a lock is waited for up to 2000 ms before a call fails as busy.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    std::string result;
    // SQLite opens files lazily, so a file that is no database often passes the open and fails
    // only here. A sound file gives the single row "ok"; otherwise the first row describes the
    // first problem found.
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(st, 0);
        result = text ? reinterpret_cast<const char*>(text) : "";
    } else {
        result = sqlite3_errmsg(db);
    }
    // Must come before any close: sqlite3_close refuses while a statement is still alive.
    sqlite3_finalize(st);
    if (result != "ok") {
        why = "integrity check failed: " + result;
        sqlite3_close(db);
        return nullptr;
    }
    // synchronous is per connection: every open sets it.
    if (!exec(db, "PRAGMA journal_mode=WAL", log) || !exec(db, "PRAGMA synchronous=FULL", log) ||
        !exec(db, kSchema, log)) {
        why = "could not prepare the settings table";
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}
} // namespace

// Takes ownership of db. The statements stay null until prepare() runs, so the factories call it
// right after construction.
SettingsStore::SettingsStore(sqlite3* db, std::filesystem::path path, Log& log)
    : db_(db), path_(std::move(path)), log_(log) {}

// Statements go first, since the connection would not close with them alive. Finalizing null does
// nothing, which covers a prepare() that failed halfway.
SettingsStore::~SettingsStore() {
    sqlite3_finalize(select_);
    sqlite3_finalize(upsert_);
    sqlite3_close(db_);
}

std::unique_ptr<SettingsStore> SettingsStore::open_folder(const std::filesystem::path& folder,
                                                          Log& log) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Not fatal: if the folder is missing, open_file can neither open the file nor move one aside,
    // and falls back to memory.
    if (ec) log.error("settings store: cannot create folder {}: {}", folder.string(), ec.message());
    return open_file(folder / "settings.db", log);
}

std::unique_ptr<SettingsStore> SettingsStore::open_file(const std::filesystem::path& file,
                                                        Log& log) {
    std::string why;
    sqlite3* db = open_checked(file, log, why);
    std::filesystem::path recovered;
    if (!db) {
        // Keep the damaged file (and its journal) for the player; start on a fresh one.
        recovered = aside_name(file);
        std::error_code ec;
        if (recovered.empty()) {
            // Gives the missing name an error of its own, so the single test below covers both
            // this case and a failed rename.
            ec = std::make_error_code(std::errc::file_exists);
        } else {
            std::filesystem::rename(file, recovered, ec);
        }
        if (ec) {
            // Never open a fresh file over data that could not be kept.
            log.error(
                "settings store: {} cannot be used ({}) nor moved aside ({}); settings live in "
                "memory for this run",
                file.string(), why, ec.message());
            return in_memory(log);
        }
        log.error(
            "settings store: {} cannot be used ({}); kept it as {} and starting with defaults",
            file.string(), why, recovered.string());
        // SQLite finds these files by the database's name. Left behind, they would be taken for
        // the fresh file's; renamed along, they still match the kept one, as in
        // settings.db.damaged-1700000000-wal.
        for (const char* side : {"-wal", "-shm"}) {
            auto from = file;
            from += side;
            auto to = recovered;
            to += side;
            if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, to, ec);
        }
        db = open_checked(file, log, why);
        if (!db) {
            log.error(
                "settings store: a fresh {} cannot be opened either ({}); settings live in memory "
                "for this run",
                file.string(), why);
            auto mem = in_memory(log);
            // The damaged file was moved even though the fresh one failed, so the caller can still
            // learn where it is.
            mem->recovered_ = recovered;
            return mem;
        }
    }
    auto store = std::unique_ptr<SettingsStore>(new SettingsStore(db, file, log));
    store->recovered_ = recovered;
    store->prepare();
    return store;
}

std::unique_ptr<SettingsStore> SettingsStore::in_memory(Log& log) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    exec(db, kSchema, log);
    auto store = std::unique_ptr<SettingsStore>(new SettingsStore(db, {}, log));
    store->prepare();
    // From here on getters and setters use values_; the connection remains for journal_mode() and
    // synchronous().
    store->memory_ = true;
    return store;
}

// The result points into values_, so a later set of the same key changes what it shows.
const SettingsStore::Value* SettingsStore::memory_value(std::string_view key, Kind kind) const {
    const auto it = values_.find(key);
    return it != values_.end() && it->second.kind == kind ? &it->second : nullptr;
}

bool SettingsStore::memory_set(std::string_view key, Value v) {
    const auto it = values_.find(key);
    if (it != values_.end())
        it->second = std::move(v);
    else
        values_.emplace(std::string(key), std::move(v));
    ++writes_;
    return true;
}

// The upsert replaces kind and value together, so a key may change from one kind to another
// without leaving a mismatched row.
bool SettingsStore::prepare() {
    return sqlite3_prepare_v2(db_, "SELECT kind, value FROM settings WHERE key = ?1", -1, &select_,
                              nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(
               db_,
               "INSERT INTO settings (key, kind, value) VALUES (?1, ?2, ?3) "
               "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
               -1, &upsert_, nullptr) == SQLITE_OK;
}

// Returns select_ itself, standing on the row with the value in column 1. It stays readable only
// until the next lookup() or has() resets it. The reset comes first because binding to a statement
// in mid-step fails.
sqlite3_stmt* SettingsStore::lookup(std::string_view key, Kind kind) const {
    sqlite3_reset(select_);
    bind_text(select_, 1, key);
    if (sqlite3_step(select_) != SQLITE_ROW) return nullptr;
    if (sqlite3_column_int(select_, 0) != kind) return nullptr;
    return select_;
}

// Ignores the kind, so it can be true for a key whose typed getter still returns the fallback.
bool SettingsStore::has(std::string_view key) const {
    if (memory_) return values_.find(key) != values_.end();
    sqlite3_reset(select_);
    bind_text(select_, 1, key);
    return sqlite3_step(select_) == SQLITE_ROW;
}

int SettingsStore::get_int(std::string_view key, int fallback) const {
    if (memory_) {
        const Value* v = memory_value(key, KindInt);
        return v ? static_cast<int>(v->number) : fallback;
    }
    // A row damaged outside the game (another type than its kind, a number beyond an int) reads
    // as the default, as an absent key does.
    sqlite3_stmt* st = lookup(key, KindInt);
    if (!st || sqlite3_column_type(st, 1) != SQLITE_INTEGER) return fallback;
    // Read as 64 bits so the range test sees the whole number: 4294967297 gives the fallback,
    // where a 32-bit read would yield 1.
    const sqlite3_int64 v = sqlite3_column_int64(st, 1);
    return v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : fallback;
}

float SettingsStore::get_float(std::string_view key, float fallback) const {
    if (memory_) {
        const Value* v = memory_value(key, KindFloat);
        return v ? static_cast<float>(v->number) : fallback;
    }
    sqlite3_stmt* st = lookup(key, KindFloat);
    if (!st) return fallback;
    const int type = sqlite3_column_type(st, 1);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return fallback;
    const double v = sqlite3_column_double(st, 1);
    // A stored double may exceed a float: 1e39 is above FLT_MAX, about 3.4e38, and gives the
    // fallback.
    return std::isfinite(v) && std::fabs(v) <= FLT_MAX ? static_cast<float>(v) : fallback;
}

std::string SettingsStore::get_string(std::string_view key, std::string_view fallback) const {
    if (memory_) {
        const Value* v = memory_value(key, KindString);
        return v ? v->text : std::string(fallback);
    }
    sqlite3_stmt* st = lookup(key, KindString);
    const int type = st ? sqlite3_column_type(st, 1) : SQLITE_NULL;
    if (type != SQLITE_TEXT && type != SQLITE_BLOB) return std::string(fallback);
    const auto* text = sqlite3_column_text(st, 1);
    // Asked after the text, since fetching it may convert the value and change its length. Using
    // the count keeps embedded zero bytes.
    const int n = sqlite3_column_bytes(st, 1);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n))
                : std::string{};
}

std::string SettingsStore::journal_mode() const {
    sqlite3_stmt* st = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(st, 0);
        if (text) mode = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(st);
    return mode;
}

// Gives -1 when the level cannot be read.
int SettingsStore::synchronous() const {
    sqlite3_stmt* st = nullptr;
    int level = -1;
    if (sqlite3_prepare_v2(db_, "PRAGMA synchronous", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        level = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return level;
}

// Expects every parameter bound. No transaction is open around it, so the step commits by itself.
// The reset repeats the step's error, so the message read afterwards is still the write's.
bool SettingsStore::finish_write(sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        log_.error("settings store: write failed: {}", sqlite3_errmsg(db_));
        return false;
    }
    ++writes_;
    return true;
}

bool SettingsStore::set_int(std::string_view key, int value) {
    if (memory_) return memory_set(key, {KindInt, static_cast<double>(value), {}});
    sqlite3_reset(upsert_);
    bind_text(upsert_, 1, key);
    sqlite3_bind_int(upsert_, 2, KindInt);
    sqlite3_bind_int(upsert_, 3, value);
    return finish_write(upsert_);
}

// Widening to double is exact, so get_float narrows back to the same value. On a file, NaN binds
// as NULL, which the NOT NULL column refuses, so the call returns false.
bool SettingsStore::set_float(std::string_view key, float value) {
    if (memory_) return memory_set(key, {KindFloat, static_cast<double>(value), {}});
    sqlite3_reset(upsert_);
    bind_text(upsert_, 1, key);
    sqlite3_bind_int(upsert_, 2, KindFloat);
    sqlite3_bind_double(upsert_, 3, static_cast<double>(value));
    return finish_write(upsert_);
}

bool SettingsStore::set_string(std::string_view key, std::string_view value) {
    if (memory_) {
        // The saved game is written at every turn start: the stored text keeps its room.
        if (const auto it = values_.find(key); it != values_.end()) {
            it->second.kind = KindString;
            it->second.number = 0;
            it->second.text.assign(value);
            return true;
        }
        return memory_set(key, {KindString, 0, std::string(value)});
    }
    sqlite3_reset(upsert_);
    bind_text(upsert_, 1, key);
    sqlite3_bind_int(upsert_, 2, KindString);
    // An empty value is bound as text of length zero; NULL would be refused by the column.
    bind_text(upsert_, 3, value);
    return finish_write(upsert_);
}

} // namespace engine
