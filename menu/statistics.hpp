#pragma once

#include "engine/settings_store.hpp"
#include "menu/MenuTexts.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The statistics page's numbers, read from the counters the round end keeps.
namespace menu_stats {

struct Statistics {
    int offlineGames = 0, offlineWins = 0;
    int onlineGames = 0, onlineWins = 0; // public rooms
    int streak = 0, bestStreak = 0;
};

// A game counter never shows fewer games than its wins: a win is also counted when every other
// player left an online game, which counts no game.
Statistics Read(const engine::SettingsStore& store);

// A store from before the game counters has finished games under "Games" only: the online ones
// are taken to be its online wins, the rest offline, never fewer than the offline wins. Nothing
// is written to a store that has the counters or has no finished game.
void SeedCounters(engine::SettingsStore& store);

// What the resume would rebuild: the number of opponents and the lives (-1 out).
struct SavedGame {
    int opponents = 0;
    int lives = 0;
    std::array<int, 4> opponentLives{};
};
// Nothing for an empty record or one the resume would discard.
std::optional<SavedGame> ReadSavedGame(std::string_view record);

// "67%", "67 %"; a dash without games.
std::string WinRate(int wins, int games, int language);
// "2 opponents\nYour lives: 3 · Opponents: 1, out"; the no-game and damaged texts otherwise.
std::string SavedGameText(const menu_text::MenuTexts& t, int language, std::string_view record);

} // namespace menu_stats
