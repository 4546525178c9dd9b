#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the service's own screens show, as the client loads it. Names and descriptions come in
// both languages, indexed like every text of the app: [0] English, [1] German.

struct AchievementView {
    std::string id;
    bool incremental = false;
    int steps = 0; // steps that complete an incremental achievement
    int current_steps = 0;
    bool unlocked = false;
    std::array<std::string, 2> name;
    std::array<std::string, 2> description;
    friend bool operator==(const AchievementView&, const AchievementView&) = default;
};

struct LeaderboardEntry {
    int rank = 0;
    std::string name;
    std::int64_t score = 0;
    friend bool operator==(const LeaderboardEntry&, const LeaderboardEntry&) = default;
};

struct LeaderboardView {
    std::string id;
    std::array<std::string, 2> name;
    std::vector<LeaderboardEntry> top;  // best first
    std::optional<LeaderboardEntry> me; // empty while the player has no score on this board
    friend bool operator==(const LeaderboardView&, const LeaderboardView&) = default;
};

enum class ServicesScreen { Achievements, Leaderboards };
