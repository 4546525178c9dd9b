/*
 * Joins one language's table entries with a number or a name into a display string. The functions
 * share no state and only read the tables. A negative language index converts to a huge unsigned
 * one, so `at` throws std::out_of_range for it too.
 */
#include "texts/phrases.hpp"

#include <fmt/format.h>

namespace texts {

// `at` rather than `[]`: a language index other than 0 or 1 is a fault to report, not to read
// past the array with.
std::string OpponentCount(const LanguageData& t, int language, int count) {
    return fmt::format("{} {}", count, t.Opponent.at(language));
}

std::string StartCountdown(const LanguageData& t, int language, int seconds) {
    return fmt::format("{}{}{}", t.StartIn.at(language), seconds, t.Sec.at(language));
}

std::string AutoPassCountdown(const GameLanguageData& t, int language, int seconds) {
    // Unlike in StartCountdown, a space is added before the unit; one before the number must come
    // from AutoPassIn.
    return fmt::format("{}{} {}", t.AutoPassIn.at(language), seconds, t.Sec.at(language));
}

std::string ContinueCountdown(const GameLanguageData& t, int language, int seconds) {
    return fmt::format("{}{} {}", t.ContinueIn.at(language), seconds, t.Sec.at(language));
}

std::string TurnBanner(const GameLanguageData& t, int language, std::string_view name) {
    return fmt::format("{}{} {}", t.PlayerTurnPart1.at(language), name,
                       t.PlayerTurnPart2.at(language));
}

std::string GameEndTitle(const GameLanguageData& t, int language, int place) {
    // Place brings its own ordinal mark: 2 and ".Platz" give "(2.Platz)".
    return fmt::format("{}({}{})", t.GameEnded.at(language), place, t.Place.at(language));
}

std::string EliminatedTitle(const GameLanguageData& t, int language, int place) {
    return fmt::format("{}({}{})", t.You_are_eliminated.at(language), place, t.Place.at(language));
}

} // namespace texts
