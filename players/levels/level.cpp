/*
 * Turns typed text into a Level, first by digit, then by name, and gives nullopt for anything
 * else.
 */
#include "players/levels/level.hpp"

#include <cctype>

namespace ki {

std::optional<Level> ParseLevel(std::string_view text) {
    if (text == "0") return Level::Easy;
    if (text == "1") return Level::Normal;
    if (text == "2") return Level::Strong;
    for (Level l : {Level::Easy, Level::Normal, Level::Strong}) {
        const std::string_view name = LevelName(l);
        if (text.size() != name.size()) continue;
        bool same = true;
        // Only the input is lowered, since LevelName is lower case already; "STRONG" matches too.
        for (std::size_t i = 0; i < name.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(text[i])) == name[i];
        if (same) return l;
    }
    return std::nullopt;
}

} // namespace ki
