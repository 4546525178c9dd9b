#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/views.hpp"

// The game-services client as the game uses it: sign-in, achievements, leaderboards and the
// service's own screens. Callbacks arrive on the engine's main thread.
class GameServices {
public:
    using Completion = std::function<void(bool success)>;
    // ok, or the service's error code: "conflict" (name taken), "unauthorized" (wrong password),
    // "bad_request" (name or password not allowed), "rate_limited", "internal", and
    // "unreachable" when no answer came.
    using AccountDone = std::function<void(bool ok, std::string error)>;
    using AchievementsDone = std::function<void(std::optional<std::vector<AchievementView>>)>;
    using LeaderboardsDone = std::function<void(std::optional<std::vector<LeaderboardView>>)>;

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

    // Accounts. A client that holds no session needs a name and a password before SignIn can
    // succeed; the menu then asks for them in its own dialog. On success the client keeps the
    // session and a following SignIn answers true.
    virtual bool NeedsCredentials() const { return false; }
    virtual void CreateAccount(std::string name, std::string password, AccountDone done);
    virtual void SignInWith(std::string name, std::string password, AccountDone done);

    // What the screens show; empty when not signed in or the service does not answer.
    virtual void LoadAchievements(AchievementsDone done);
    virtual void LoadLeaderboards(LeaderboardsDone done);

    // Set by the app: opens the app-drawn screen over the current scene. ShowAchievements and
    // ShowLeaderboards of a client call it.
    std::function<void(ServicesScreen)> OnShowScreen;
};

inline void GameServices::CreateAccount(std::string, std::string, AccountDone done) {
    if (done) done(false, "unreachable");
}
inline void GameServices::SignInWith(std::string, std::string, AccountDone done) {
    if (done) done(false, "unreachable");
}
inline void GameServices::LoadAchievements(AchievementsDone done) {
    if (done) done(std::nullopt);
}
inline void GameServices::LoadLeaderboards(LeaderboardsDone done) {
    if (done) done(std::nullopt);
}

// Reports are fire-and-forget: the game ignores what the service answers.
inline void IgnoreResult(bool) {}
