#pragma once

#include <string_view>

// The game-services identifiers: seven achievements and two leaderboards. The values are the
// registration identifiers of the game-services project; a build for a real account replaces
// them with the identifiers that project gives out.
class Mirvalo {
public:
    static constexpr std::string_view achievement_beginner = "achievement_beginner";
    static constexpr std::string_view achievement_kenner = "achievement_kenner";
    static constexpr std::string_view achievement_offline_profi = "achievement_offline_profi";
    static constexpr std::string_view achievement_offline_experte = "achievement_offline_experte";
    static constexpr std::string_view achievement_online_profi = "achievement_online_profi";
    static constexpr std::string_view achievement_online_experte = "achievement_online_experte";
    static constexpr std::string_view achievement_unbesiegbar = "achievement_unbesiegbar";
    static constexpr std::string_view leaderboard_offline_siege = "leaderboard_offline_siege";
    static constexpr std::string_view leaderboard_online_siege = "leaderboard_online_siege";
};
