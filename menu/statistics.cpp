/*
 * Turns the stored win and game counters and the comma-separated saved-game record into the
 * numbers and strings that are shown. Read corrects the counters only in its result; SeedCounters
 * is the one function here that writes to the store. SavedGameText goes through ReadSavedGame,
 * which returns either a fully checked game or nothing, so the formatting needs no checks of its
 * own.
 */
#include "menu/statistics.hpp"

#include "settings/keys.hpp"
#include "texts/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace menu_stats {

namespace {
namespace keys = settings::keys;

// Fields of the saved-game record: the number of opponents, their lives, the human's lives,
// and the record kind, the last field every record has.
constexpr std::size_t kOpponents = 101, kLives = 105, kHumanLives = 109, kKind = 146;

// Accepts a field only as a whole: "-1" parses, while "", " 3", "3x" and a value too large for int
// give nothing.
std::optional<int> Number(std::string_view field) {
    int v = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return v;
}

// The pieces are views into `text` and live only as long as it does. "1,,2" gives three fields, so
// positions stay fixed; "1,2," gives two.
std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}
} // namespace

Statistics Read(const engine::SettingsStore& store) {
    Statistics s;
    s.offlineWins = settings::read(store, keys::WINSXXX);
    s.onlineWins = settings::read(store, keys::ONLINEWINSXXX);
    s.offlineGames = std::max(settings::read(store, keys::OfflineGames, 0), s.offlineWins);
    s.onlineGames = std::max(settings::read(store, keys::OnlineGames, 0), s.onlineWins);
    s.streak = settings::read(store, keys::WinStreak);
    s.bestStreak = std::max(settings::read(store, keys::BestWinStreak), s.streak);
    return s;
}

void SeedCounters(engine::SettingsStore& store) {
    // One counter that is not -1 is enough to leave the store alone.
    if (settings::read(store, keys::OfflineGames) != -1 ||
        settings::read(store, keys::OnlineGames) != -1)
        return;
    const int games = settings::read(store, keys::Games);
    const int offlineWins = settings::read(store, keys::WINSXXX);
    const int onlineWins = settings::read(store, keys::ONLINEWINSXXX);
    if (games == 0 && offlineWins == 0 && onlineWins == 0) return;
    settings::write(store, keys::OnlineGames, onlineWins);
    // 10 games with 4 online and 3 offline wins give 6 offline games; 5 games with the same wins
    // give 3, not 1.
    settings::write(store, keys::OfflineGames, std::max(games - onlineWins, offlineWins));
}

std::optional<SavedGame> ReadSavedGame(std::string_view record) {
    const auto f = Fields(record);
    // At least 147 fields, which keeps every fixed index below in range.
    if (f.size() <= kKind) return std::nullopt;
    SavedGame g;
    const auto opponents = Number(f[kOpponents]);
    const auto lives = Number(f[kHumanLives]);
    // The range also bounds the loop in SavedGameText to the four elements of opponentLives.
    if (!opponents || *opponents < 1 || *opponents > 4 || !lives) return std::nullopt;
    g.opponents = *opponents;
    g.lives = *lives;
    // All four slots must parse, even those beyond the number of opponents.
    for (std::size_t k = 0; k < g.opponentLives.size(); ++k) {
        const auto l = Number(f[kLives + k]);
        if (!l) return std::nullopt;
        g.opponentLives[k] = *l;
    }
    return g;
}

std::string WinRate(int wins, int games, int language) {
    if (games <= 0) return "\xE2\x80\x93"; // an en dash
    // 2 wins in 3 games are 66.67, rounded to 67.
    const int percent = static_cast<int>(std::lround(100.0 * wins / games));
    // German puts a space before the sign.
    return language == texts::German ? fmt::format("{} %", percent) : fmt::format("{}%", percent);
}

std::string SavedGameText(const menu_text::MenuTexts& t, int language, std::string_view record) {
    const auto L = static_cast<std::size_t>(language);
    if (record.empty()) return t.NoSavedGame.at(L);
    const auto g = ReadSavedGame(record);
    if (!g) return t.UnreadableSavedGame.at(L);
    const auto lives = [&](int n) { return n < 0 ? t.Out.at(L) : std::to_string(n); };
    std::string others;
    for (int k = 0; k < g->opponents; ++k) {
        if (k > 0) others += ", ";
        others += lives(g->opponentLives[static_cast<std::size_t>(k)]);
    }
    return fmt::format("{} {}\n{}: {} \xC2\xB7 {}: {}", g->opponents,
                       (g->opponents == 1 ? t.OneOpponent : t.Opponents).at(L), t.YourLives.at(L),
                       lives(g->lives), t.OpponentLives.at(L), others);
}

} // namespace menu_stats
