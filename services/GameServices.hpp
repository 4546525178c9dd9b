#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The game-services client as the game uses it: sign-in, achievements, leaderboards and the
// service's own screens. Callbacks arrive on the engine's main thread.
class GameServices {
public:
    using Completion = std::function<void(bool success)>;

    virtual ~GameServices() = default;

    // Makes the client the app's active social platform; done before any other call.
    virtual void Activate() = 0;
    virtual void SetDebugLogging(bool on) = 0;
    virtual bool IsSignedIn() const = 0;
    virtual void SignIn(Completion done) = 0;
    // One request of `steps` steps (the game always sends 1).
    virtual void IncrementAchievement(std::string_view id, int steps, Completion done) = 0;
    // 100 per cent unlocks the achievement.
    virtual void ReportProgress(std::string_view id, double percent, Completion done) = 0;
    virtual void ReportScore(std::int64_t score, std::string_view leaderboard, Completion done) = 0;
    virtual void ShowAchievements() = 0;
    virtual void ShowLeaderboards() = 0;
    virtual std::string UserName() const = 0;
};

// Reports are fire-and-forget: the game ignores what the service answers.
inline void IgnoreResult(bool) {}
