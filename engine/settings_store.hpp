#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Log;

// The per-user key-value store: ints, floats and strings by exact key. Each write is its own
// transaction and durable when it returns. A key read as another kind than it holds gives the
// default, as an absent key does.
class SettingsStore {
public:
    // The file `settings.db` in `folder`, made if missing. A file that cannot be opened or fails
    // its check is kept beside as settings.db.damaged-<time> and a fresh one is used.
    static std::unique_ptr<SettingsStore> open_folder(const std::filesystem::path& folder,
                                                      Log& log);
    static std::unique_ptr<SettingsStore> open_file(const std::filesystem::path& file, Log& log);
    static std::unique_ptr<SettingsStore> in_memory(Log& log);

    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    int get_int(std::string_view key, int fallback) const;
    float get_float(std::string_view key, float fallback) const;
    std::string get_string(std::string_view key, std::string_view fallback) const;
    bool has(std::string_view key) const;

    // False (and a log line) when the write could not be made durable.
    bool set_int(std::string_view key, int value);
    bool set_float(std::string_view key, float value);
    bool set_string(std::string_view key, std::string_view value);

    // Writes made so far, for a file system that must be told to keep them (a browser's).
    std::uint64_t writes() const { return writes_; }

    const std::filesystem::path& path() const { return path_; } // empty in memory
    // Set when the store found a damaged file and moved it aside.
    const std::filesystem::path& recovered_from() const { return recovered_; }

    // The connection's journal mode ("wal" on a file) and synchronous level (2 is FULL).
    std::string journal_mode() const;
    int synchronous() const;

private:
    enum Kind { KindInt = 1, KindFloat = 2, KindString = 3 };
    SettingsStore(sqlite3* db, std::filesystem::path path, Log& log);
    bool prepare();
    sqlite3_stmt* lookup(std::string_view key, Kind kind) const;
    bool finish_write(sqlite3_stmt* st);

    sqlite3* db_;
    std::filesystem::path path_;
    std::filesystem::path recovered_;
    Log& log_;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    // A store in memory belongs to this object alone: its values live in a map, without SQL.
    struct Value {
        Kind kind = KindString;
        double number = 0;
        std::string text;
    };
    std::uint64_t writes_ = 0;
    bool memory_ = false;
    std::map<std::string, Value, std::less<>> values_;
    const Value* memory_value(std::string_view key, Kind kind) const;
    bool memory_set(std::string_view key, Value v);
};

} // namespace engine
