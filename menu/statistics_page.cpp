// The statistics page: games, wins and win rate offline and online, the runs of wins, and what
// the resume button would bring back.
#include "menu/menue.hpp"

#include "menu/statistics.hpp"
#include "settings/keys.hpp"

#include <string>

namespace {
// A widget that is null is skipped, so the remaining values still appear.
void Put(engine::Text* widget, std::string text) {
    if (widget) widget->text = std::move(text);
}
} // namespace

// The texts are filled before the page becomes active. Main is only scaled to zero, not
// deactivated, which is why the way back restores a scale.
void menue::StatisticsClick() {
    ShowStatistics();
    if (Main) Main->transform().set_local_scale({0, 0, 0});
    if (Statistics) Statistics->set_active(true);
}

void menue::StatisticsBackClick() {
    if (Statistics) Statistics->set_active(false);
    if (Main) Main->transform().set_local_scale({ShownScale, ShownScale, ShownScale});
}

// Reads the store anew on each call. Counts and rates come from the same corrected numbers, so a
// rate cannot exceed 100% even when the stored games are fewer than the wins.
void menue::ShowStatistics() {
    const auto& store = Store();
    const auto s = menu_stats::Read(store);
    auto& T = StatisticsT;
    Put(T.OfflineGames, std::to_string(s.offlineGames));
    Put(T.OnlineGames, std::to_string(s.onlineGames));
    Put(T.OfflineWins, std::to_string(s.offlineWins));
    Put(T.OnlineWins, std::to_string(s.onlineWins));
    Put(T.OfflineRate, menu_stats::WinRate(s.offlineWins, s.offlineGames, LanguageNumber));
    Put(T.OnlineRate, menu_stats::WinRate(s.onlineWins, s.onlineGames, LanguageNumber));
    Put(T.Streak, std::to_string(s.streak));
    Put(T.BestStreakValue, std::to_string(s.bestStreak));
    Put(T.SavedGameValue,
        menu_stats::SavedGameText(menuTexts, LanguageNumber,
                                  settings::read(store, settings::keys::SaveGame)));
}
