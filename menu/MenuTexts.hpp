#pragma once

#include "texts/text.hpp"

#include <span>

namespace menu_text {

// The menu's texts beyond `LanguageData`: the names of the looks, the options for the hand value
// and the full screen, the statistics page, the own seat and the legal notes' link. Built once with
// the menu controller.
struct MenuTexts {
    MenuTexts();

    texts::Text Look;
    texts::Text LookClassic; // "Des" 0
    texts::Text LookModern;  // "Des" 1
    texts::Text ShowHandValue;
    texts::Text Fullscreen;
    texts::Text Statistics;
    texts::Text Offline;
    texts::Text Online;
    texts::Text GamesPlayed;
    texts::Text Wins;
    texts::Text WinRate;
    texts::Text CurrentStreak;
    texts::Text BestStreak;
    texts::Text OnlineNote;
    texts::Text SavedGame;
    texts::Text NoSavedGame;
    texts::Text UnreadableSavedGame;
    texts::Text OneOpponent;
    texts::Text Opponents;
    texts::Text YourLives;
    texts::Text OpponentLives;
    texts::Text Out;
    texts::Text ComputerLevel;
    texts::Text LevelEasy;
    texts::Text LevelNormal;
    texts::Text LevelStrong;
    texts::Text You;        // marks the player's own seat in the waiting room
    texts::Text LegalNotes; // the legal notes page's link to its own page
};

// Every field of MenuTexts in declaration order.
std::span<const texts::TextField<MenuTexts>> MenuTextsFields();

} // namespace menu_text
