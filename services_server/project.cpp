/*
 * Turns the project's JSON text into checked achievement and leaderboard definitions, or throws
 * with a message that says where it went wrong. load_project reads the file and hands its text to
 * parse_project, which checks each entry through the helpers text, texts and whole and stores it
 * only once it has passed. The first error ends the parse, so a caller gets a whole Project or
 * none.
 */
#include "services_server/project.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace services {

using nlohmann::json;

// A linear search. The pointer leads into the achievements vector, so it holds only while the
// Project lives and that vector is not changed; an unknown id gives null.
const AchievementDef* Project::achievement(std::string_view id) const {
    for (const auto& a : achievements)
        if (a.id == id) return &a;
    return nullptr;
}

const LeaderboardDef* Project::leaderboard(std::string_view id) const {
    for (const auto& l : leaderboards)
        if (l.id == id) return &l;
    return nullptr;
}

namespace {

std::string text(const json& j, const char* key, const std::string& where) {
    // The contains test must come before j[key]: on a const json, operator[] with a missing key is
    // undefined. An empty string is refused like a missing one.
    if (!j.is_object() || !j.contains(key) || !j[key].is_string() ||
        j[key].get_ref<const std::string&>().empty())
        throw std::runtime_error(where + ": \"" + key + "\" must be a text");
    return j[key].get<std::string>();
}

Texts texts(const json& j, const char* key, const std::string& where) {
    if (!j.contains(key)) throw std::runtime_error(where + ": \"" + key + "\" is missing");
    const auto w = where + "." + key;
    return {text(j[key], "en", w), text(j[key], "de", w)};
}

// An optional whole number from `low` to `high`; `otherwise` when the key is absent.
std::int64_t whole(const json& j, const char* key, std::int64_t low, std::int64_t high,
                   std::int64_t otherwise, const std::string& where) {
    const auto it = j.find(key);
    if (it == j.end()) return otherwise;
    // Unsigned values are compared before the signed read, where 18446744073709551615 would turn
    // into -1. A number written as 5.0 is a float to the parser and is refused.
    if (!it->is_number_integer() ||
        (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(high)) ||
        it->get<std::int64_t>() < low || it->get<std::int64_t>() > high)
        throw std::runtime_error(where + ": \"" + key + "\" must be a whole number from " +
                                 std::to_string(low) + " to " + std::to_string(high));
    return it->get<std::int64_t>();
}

} // namespace

Project parse_project(std::string_view source) {
    const auto j = json::parse(source, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw std::runtime_error("not a JSON object");
    if (!j.contains("achievements") || !j["achievements"].is_array() ||
        !j.contains("leaderboards") || !j["leaderboards"].is_array())
        throw std::runtime_error("\"achievements\" and \"leaderboards\" must be lists");
    Project p;
    // One set serves both lists, so a leaderboard cannot reuse an achievement's id either.
    std::set<std::string> ids;
    for (const auto& a : j["achievements"]) {
        AchievementDef d;
        d.id = text(a, "id", "an achievement");
        const auto where = "achievement " + d.id;
        const auto kind = text(a, "kind", where);
        if (kind != "oneshot" && kind != "incremental")
            throw std::runtime_error(where + ": kind is \"oneshot\" or \"incremental\"");
        d.incremental = kind == "incremental";
        if (d.incremental) {
            if (!a.contains("steps") || !a["steps"].is_number_integer() ||
                a["steps"].get<std::int64_t>() < 1 || a["steps"].get<std::int64_t>() > 1000000)
                throw std::runtime_error(where + ": \"steps\" must be a whole number from 1");
            d.steps = a["steps"].get<std::int64_t>();
        }
        // Must follow the steps, which feed the default: 50 steps give 50, 5000 give 1000 and a
        // one-shot gives 1. A value in the file may be larger than the steps.
        d.max_increment = whole(a, "max_increment", 1, 1'000'000,
                                std::min(d.steps, default_max_increment), where);
        d.name = texts(a, "name", where);
        d.description = texts(a, "description", where);
        if (!ids.insert(d.id).second) throw std::runtime_error(where + " is there twice");
        p.achievements.push_back(std::move(d));
    }
    for (const auto& l : j["leaderboards"]) {
        LeaderboardDef d;
        d.id = text(l, "id", "a leaderboard");
        d.max_score =
            whole(l, "max_score", 1, largest_max_score, default_max_score, "leaderboard " + d.id);
        d.name = texts(l, "name", "leaderboard " + d.id);
        if (!ids.insert(d.id).second)
            throw std::runtime_error("leaderboard " + d.id + " is there twice");
        p.leaderboards.push_back(std::move(d));
    }
    return p;
}

Project load_project(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    // Errors of the parse get the file's name in front; the failure to open above already carries
    // it.
    try {
        return parse_project(text.str());
    } catch (const std::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

} // namespace services
