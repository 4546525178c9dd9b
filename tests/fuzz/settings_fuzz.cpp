// The settings store's typed reads of damaged values. The input fills the store's table behind
// its back, as a damaged or hand-edited file would: rows of any kind number holding a value of
// any SQLite type. Then every key of the game is read as its kind and counters are increased.
// A read gives the stored value only when it is a value of the key's kind, the fallback
// otherwise; nothing overflows, and what is written back reads back.
//
// The input is a list of rows, one a line: key, kind (1 int, 2 float, 3 text, others damaged),
// SQLite type and value, by tabs (see fill).
#include "engine/log.hpp"
#include "engine/settings_store.hpp"
#include "fuzz_check.hpp"
#include "settings/keys.hpp"

#include <sqlite3.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace k = settings::keys;

using AnyKey = std::variant<settings::IntKey, settings::FloatKey, settings::StringKey>;
const std::vector<AnyKey> kKeys = {
    k::Language,
    k::A,
    k::Games,
    k::NEWS,
    k::Des,
    k::ANIMSPEED,
    k::PC,
    k::GI,
    k::Player,
    k::SpezialPlayerLost,
    k::FEUER,
    k::SCHIEBEN,
    k::SOUND,
    k::SaveGame,
    k::ONLINEGAme,
    k::FILLwithKI,
    k::NICKNAME,
    k::ConToGoogle,
    k::WINSXXX,
    k::ONLINEWINSXXX,
    k::OfflineGames,
    k::OnlineGames,
    k::WinStreak,
    k::BestWinStreak,
    k::ServerAddress,
    k::ShowHandValue,
    k::Fullscreen,
    k::ServicesTokenExpires,
};

std::string_view name_of(const AnyKey& key) {
    return std::visit([](const auto& x) { return x.name; }, key);
}

struct Files {
    fs::path folder;
    engine::Log log;
    std::unique_ptr<engine::SettingsStore> store;
    sqlite3* raw = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* type_of = nullptr;

    Files() {
        log.set_stderr(false);
        const char* shm = "/dev/shm";
        const fs::path base = fs::is_directory(shm) ? fs::path(shm) : fs::temp_directory_path();
        std::string pattern = (base / "mirvalo-fuzz-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        store = engine::SettingsStore::open_folder(folder, log);
        FUZZ_CHECK(!store->path().empty());
        // A second connection, as another program editing the file would be.
        FUZZ_CHECK(sqlite3_open((folder / "settings.db").c_str(), &raw) == SQLITE_OK);
        sqlite3_exec(raw, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        FUZZ_CHECK(sqlite3_prepare_v2(raw,
                                      "INSERT OR REPLACE INTO settings (key, kind, value) "
                                      "VALUES (?1, ?2, ?3)",
                                      -1, &insert, nullptr) == SQLITE_OK);
        FUZZ_CHECK(sqlite3_prepare_v2(raw, "SELECT typeof(value) FROM settings WHERE key = ?1", -1,
                                      &type_of, nullptr) == SQLITE_OK);
    }
    ~Files() {
        sqlite3_finalize(insert);
        sqlite3_finalize(type_of);
        sqlite3_close(raw);
        store.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Files& files() {
    static Files f;
    return f;
}

// What the row of a key holds, as SQLite keeps it.
struct Stored {
    int kind = 0;
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string text;
};

// One row a line: key, kind, type and value, by tabs. The type is i (integer), r (real),
// t (text), b (blob) or n (null); the value is the rest of the line.
void fill(Files& f, std::string_view input, std::vector<std::pair<std::string, Stored>>& rows) {
    sqlite3_exec(f.raw, "BEGIN; DELETE FROM settings", nullptr, nullptr, nullptr);
    while (!input.empty() && rows.size() < 64) {
        const auto nl = input.find('\n');
        std::string_view line = input.substr(0, nl);
        input.remove_prefix(nl == std::string_view::npos ? input.size() : nl + 1);
        auto field = [&line] {
            const auto tab = line.find('\t');
            const auto piece = line.substr(0, tab);
            line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
            return piece;
        };
        std::string key(field());
        const auto kind = field();
        const auto type = field();
        const std::string_view value = line;
        Stored v;
        std::from_chars(kind.data(), kind.data() + kind.size(), v.kind);
        sqlite3_reset(f.insert);
        sqlite3_bind_text(f.insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(f.insert, 2, v.kind);
        const char t = type.empty() ? 't' : type.front();
        if (t == 'i') {
            std::from_chars(value.data(), value.data() + value.size(), v.integer);
            sqlite3_bind_int64(f.insert, 3, v.integer);
        } else if (t == 'r') {
            std::from_chars(value.data(), value.data() + value.size(), v.real);
            sqlite3_bind_double(f.insert, 3, v.real);
        } else if (t == 'n') {
            sqlite3_bind_null(f.insert, 3);
        } else {
            v.text = value;
            if (t == 'b')
                sqlite3_bind_blob(f.insert, 3, v.text.data(), static_cast<int>(v.text.size()),
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_text(f.insert, 3, v.text.data(), static_cast<int>(v.text.size()),
                                  SQLITE_TRANSIENT);
        }
        if (sqlite3_step(f.insert) != SQLITE_DONE) continue;
        // SQLite may keep a value as another type than it was bound as (NaN as NULL): ask it.
        sqlite3_reset(f.type_of);
        sqlite3_bind_text(f.type_of, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(f.type_of) == SQLITE_ROW) {
            const std::string_view stored =
                reinterpret_cast<const char*>(sqlite3_column_text(f.type_of, 0));
            v.type = stored == "integer" ? SQLITE_INTEGER
                     : stored == "real"  ? SQLITE_FLOAT
                     : stored == "text"  ? SQLITE_TEXT
                     : stored == "blob"  ? SQLITE_BLOB
                                         : SQLITE_NULL;
        }
        sqlite3_reset(f.type_of);
        std::erase_if(rows, [&](const auto& r) { return r.first == key; });
        rows.emplace_back(std::move(key), std::move(v));
    }
    sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
}

const Stored* row_of(const std::vector<std::pair<std::string, Stored>>& rows,
                     std::string_view key) {
    for (const auto& r : rows)
        if (r.first == key) return &r.second;
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = files();
    std::vector<std::pair<std::string, Stored>> rows;
    fill(f, std::string_view(reinterpret_cast<const char*>(data), size), rows);
    auto& s = *f.store;

    for (const auto& key : kKeys) {
        const Stored* v = row_of(rows, name_of(key));
        std::visit(
            [&](const auto& x) {
                using K = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<K, settings::IntKey>) {
                    const int got = settings::read(s, x);
                    const bool proper = v && v->kind == 1 && v->type == SQLITE_INTEGER &&
                                        v->integer >= INT_MIN && v->integer <= INT_MAX;
                    FUZZ_CHECK(got == (proper ? static_cast<int>(v->integer) : x.fallback));
                    // Counters are increased in place: a damaged one must not overflow. (Only
                    // keys the input holds: each write is a durable commit, and slow.)
                    if (!v) return;
                    const int before = s.get_int(x.name, 0);
                    const int next = settings::increment(s, x);
                    FUZZ_CHECK(next >= before);
                    FUZZ_CHECK(settings::read(s, x) == next);
                } else if constexpr (std::is_same_v<K, settings::FloatKey>) {
                    const float got = settings::read(s, x);
                    FUZZ_CHECK(std::isfinite(got));
                    const bool proper =
                        v && v->kind == 2 && (v->type == SQLITE_FLOAT || v->type == SQLITE_INTEGER);
                    if (!proper) FUZZ_CHECK(got == x.fallback);
                    if (!v) return;
                    FUZZ_CHECK(settings::write(s, x, got));
                    FUZZ_CHECK(settings::read(s, x) == got);
                } else {
                    const std::string got = settings::read(s, x);
                    const bool proper =
                        v && v->kind == 3 && (v->type == SQLITE_TEXT || v->type == SQLITE_BLOB);
                    FUZZ_CHECK(got == (proper ? v->text : std::string(x.fallback)));
                }
            },
            key);
    }
    // Keys from the input, read as every kind.
    for (const auto& [key, v] : rows) {
        (void)v;
        (void)s.get_int(key, 0);
        (void)s.get_string(key, "");
        FUZZ_CHECK(std::isfinite(s.get_float(key, 0.5f)));
        FUZZ_CHECK(s.has(key));
    }
    return 0;
}
