/*
 * Turns the simulator's comma-separated rule and level texts into checked values. Both parsers cut
 * one part at a time off the front of a string_view, without copying the text, and throw
 * std::invalid_argument at the first bad part, so a caller gets a complete result or none.
 */
#include "tools/sim/options.hpp"

#include <array>
#include <stdexcept>

namespace sim {

std::map<std::string, std::string> ParseRules(std::string_view text) {
    static constexpr std::array<std::string_view, 3> kRules = {"FEUER", "SCHIEBEN",
                                                               "SpezialPlayerLost"};
    std::map<std::string, std::string> out;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        // npos has to be tested first: npos + 1 wraps to 0, so substr(comma + 1) would return the
        // same text again and the loop would not end.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (part.empty()) continue;
        const auto eq = part.find('=');
        if (eq == std::string_view::npos)
            throw std::invalid_argument("rule '" + std::string(part) + "' is not NAME=0 or NAME=1");
        const std::string_view name = part.substr(0, eq), value = part.substr(eq + 1);
        bool known = false;
        for (auto r : kRules)
            known = known || r == name;
        if (!known)
            throw std::invalid_argument("unknown rule '" + std::string(name) +
                                        "' (FEUER, SCHIEBEN, SpezialPlayerLost)");
        if (value != "0" && value != "1")
            throw std::invalid_argument("rule " + std::string(name) + " must be 0 or 1, not '" +
                                        std::string(value) + "'");
        // A repeated name overwrites the earlier one: "FEUER=1,FEUER=0" yields "0" for FEUER.
        out[std::string(name)] = std::string(value);
    }
    return out;
}

std::vector<ki::Level> ParseLevels(std::string_view text, int seats) {
    std::vector<ki::Level> out;
    // Unlike in ParseRules, empty parts are not skipped: "strong,,easy" hands ParseLevel an empty
    // part in the middle, and an empty text counts as one empty part.
    while (true) {
        const auto comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const auto l = ki::ParseLevel(part);
        if (!l)
            throw std::invalid_argument("level '" + std::string(part) +
                                        "' is not easy, normal or strong");
        out.push_back(*l);
        if (comma == std::string_view::npos) break;
        text = text.substr(comma + 1);
    }
    if (static_cast<int>(out.size()) != seats)
        throw std::invalid_argument("--levels names " + std::to_string(out.size()) +
                                    " seats, the table has " + std::to_string(seats) +
                                    " (seat 0 and the opponents)");
    return out;
}

} // namespace sim
