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

struct AchievementDef {
    std::string id;
    bool incremental = false; // else one-shot: unlocked at once, one step
    std::int64_t steps = 1;   // the steps that unlock it
    Texts name;
    Texts description;
};

struct LeaderboardDef {
    std::string id;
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
