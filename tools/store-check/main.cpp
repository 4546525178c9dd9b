// mirvalo-store-check: opens a settings store (settings.db) as the game left it, runs SQLite's
// integrity check, and reads the saved game with the game's own record reader. Prints one JSON
// line; exits 0 only when the store opens, passes the check and its saved game is readable (or
// empty, or absent).
#include "table/save_record.hpp"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return nullptr;
    return Statement(st);
}

// Every row of the integrity check joined by "; " ("ok" for a sound file), or the error.
std::string IntegrityCheck(sqlite3* db) {
    auto st = Prepare(db, "PRAGMA integrity_check");
    if (!st) return sqlite3_errmsg(db);
    std::string out;
    int rc = 0;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        if (!out.empty()) out += "; ";
        const auto* text = sqlite3_column_text(st.get(), 0);
        out += text ? reinterpret_cast<const char*>(text) : "";
    }
    if (rc != SQLITE_DONE) return sqlite3_errmsg(db);
    return out;
}

// The value stored under `key` as text, nullopt when the key is absent. Throws on a store whose
// settings table cannot be read.
std::optional<std::string> Value(sqlite3* db, const char* key) {
    auto st = Prepare(db, "SELECT value FROM settings WHERE key = ?1");
    if (!st) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_bind_text(st.get(), 1, key, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
    const auto* text = sqlite3_column_text(st.get(), 0);
    return std::string(text ? reinterpret_cast<const char*>(text) : "");
}

// Whether the settings table is there. A start killed after SQLite made the file but before
// the table (the journal switch comes first) leaves a sound store without it, which the game's
// next start takes as a new one.
bool HasSettingsTable(sqlite3* db) {
    auto st = Prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'settings'");
    if (!st) throw std::runtime_error(sqlite3_errmsg(db));
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    return rc == SQLITE_ROW;
}

} // namespace

int main(int argc, char** argv) {
    std::string home, file;
    CLI::App app{"Checks a Mirvalo settings store as a game left it (also after it was killed): "
                 "the file opens, passes SQLite's integrity check, and its saved game "
                 "(\"SaveGame\") is empty or a record the game's own reader accepts. Prints one "
                 "JSON line; exits 0 when all of that holds, 1 when not."};
    auto* h = app.add_option("--home", home, "the folder holding settings.db");
    auto* f = app.add_option("--file", file, "the store's file itself");
    h->excludes(f);
    f->excludes(h);
    CLI11_PARSE(app, argc, argv);
    if (home.empty() && file.empty()) {
        std::cerr << "mirvalo-store-check: give --home DIR or --file FILE\n";
        return 2;
    }
    const std::filesystem::path path =
        file.empty() ? std::filesystem::path(home) / "settings.db" : std::filesystem::path(file);

    nlohmann::ordered_json out;
    out["store"] = path.string();
    bool ok = false;
    [&] {
        out["opens"] = false;
        if (!std::filesystem::exists(path)) {
            out["error"] = "no such file";
            return;
        }
        sqlite3* raw = nullptr;
        // Read and write, as the game opens it: a killed writer's journal is rolled back or
        // its log taken in, exactly as at the game's next start.
        const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        Db db(raw);
        if (rc != SQLITE_OK) {
            out["error"] = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
            return;
        }
        sqlite3_busy_timeout(db.get(), 5000);
        out["opens"] = true;
        const std::string integrity = IntegrityCheck(db.get());
        out["integrity"] = integrity;
        if (integrity != "ok") return;
        std::optional<std::string> record, games;
        try {
            if (HasSettingsTable(db.get())) {
                record = Value(db.get(), "SaveGame");
                games = Value(db.get(), "Games");
            }
        } catch (const std::exception& e) {
            out["error"] = e.what();
            return;
        }
        out["games"] = games ? std::strtoll(games->c_str(), nullptr, 10) : 0;
        if (!record || record->empty()) {
            out["record"] = record ? "empty" : "absent";
            out["accepted"] = true;
            ok = true;
            return;
        }
        out["bytes"] = record->size();
        try {
            const save_record::SavedGame g = save_record::ReadRecord(*record);
            out["record"] = g.roundEnd ? "round_end" : "turn";
            out["accepted"] = true;
            // Readable, but this build's deal should never write it.
            out["stale_slots"] = g.staleSlots;
            ok = true;
        } catch (const std::exception& e) {
            out["record"] = "unreadable";
            out["accepted"] = false;
            out["error"] = e.what();
        }
    }();
    out["ok"] = ok;
    std::cout << out.dump() << std::endl;
    return ok ? 0 : 1;
}
