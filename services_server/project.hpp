#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The game-services project: the achievements and leaderboards the service knows, read from
// project.json at start.
namespace services {

struct Texts {
    std::string en;
    std::string de;
};

// The largest an increment may be when the project does not say: the steps that unlock the
// achievement, at most this.
inline constexpr std::int64_t default_max_increment = 1000;
// The best score a board takes when the project does not say.
inline constexpr std::int64_t default_max_score = 1'000'000'000;
// The most a project may allow: 2^53 - 1, which every JSON reader holds exactly.
inline constexpr std::int64_t largest_max_score = 9'007'199'254'740'991;

struct AchievementDef {
    std::string id;
    bool incremental = false;       // else one-shot: unlocked at once, one step
    std::int64_t steps = 1;         // the steps that unlock it
    std::int64_t max_increment = 1; // the most steps one increment may add
    Texts name;
    Texts description;
};

struct LeaderboardDef {
    std::string id;
    std::int64_t max_score = default_max_score; // scores are 0 to this
    Texts name;
};

struct Project {
    std::vector<AchievementDef> achievements;
    std::vector<LeaderboardDef> leaderboards;

    const AchievementDef* achievement(std::string_view id) const;
    const LeaderboardDef* leaderboard(std::string_view id) const;
};

// Parses a project file's text; throws std::runtime_error naming what is wrong.
Project parse_project(std::string_view json);
Project load_project(const std::filesystem::path& file);

} // namespace services
