#pragma once

#include <optional>
#include <string_view>

namespace ki {

// How well a computer player plays. The stored value is the number; a store that never had one
// reads Normal, the table's own procedure.
enum class Level { Easy = 0, Normal = 1, Strong = 2 };

inline constexpr Level kDefaultLevel = Level::Normal;

constexpr std::string_view LevelName(Level l) {
    switch (l) {
    case Level::Easy:
        return "easy";
    case Level::Normal:
        return "normal";
    case Level::Strong:
        return "strong";
    }
    return "normal";
}

// "easy", "normal", "strong" (any case of the first letter) or 0, 1, 2.
std::optional<Level> ParseLevel(std::string_view text);

// A stored number outside the three levels plays Normal.
constexpr Level LevelFromStored(int v) {
    return v == 0 ? Level::Easy : v == 2 ? Level::Strong : Level::Normal;
}

} // namespace ki
