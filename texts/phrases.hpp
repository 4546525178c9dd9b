#pragma once

#include "texts/GameLanguageData.hpp"
#include "texts/LanguageData.hpp"

#include <string>
#include <string_view>

// Texts combined with numbers and names. Each adds only the spaces and brackets written here,
// so a table's text is shown exactly as stored around them.
namespace texts {

// "3 Opponents": the slider's value, one space, the word.
std::string OpponentCount(const LanguageData& t, int language, int count);
// "Start in 7seconds", "Startet in7Sekunden": nothing between the parts.
std::string StartCountdown(const LanguageData& t, int language, int seconds);

// "Automatic pass in 9 seconds".
std::string AutoPassCountdown(const GameLanguageData& t, int language, int seconds);
// "Continue in 10 seconds".
std::string ContinueCountdown(const GameLanguageData& t, int language, int seconds);
// "It's Opponent2 's turn", "Gegner2 ist an der Reihe".
std::string TurnBanner(const GameLanguageData& t, int language, std::string_view name);
// "Game is over(2th place)", "Spiel zu Ende(2.Platz)".
std::string GameEndTitle(const GameLanguageData& t, int language, int place);
// "You are eliminated(4th place)".
std::string EliminatedTitle(const GameLanguageData& t, int language, int place);

} // namespace texts
