#pragma once

#include "services/Analytics.hpp"
#include "services/GameServices.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Stand-ins that only record what the game reports, for tests and the simulator. Each can be
// told to fail an operation, as a real client does when its service is unreachable.

class RecordingGameServices : public GameServices {
public:
    struct Call {
        std::string op;   // "IncrementAchievement", "ReportProgress", "ReportScore", ...
        std::string id;   // achievement or leaderboard identifier; empty for the others
        double value = 0; // steps, per cent or score
        friend bool operator==(const Call&, const Call&) = default;
    };

    bool signed_in = false;
    // What SignIn answers.
    bool sign_in_succeeds = true;
    std::string user_name = "Player";
    // An operation of this name throws instead of being recorded.
    std::optional<std::string> fail_op;
    std::vector<Call> calls;

    // Accounts: without a session (`needs_credentials`) the menu asks for a name and password.
    // The accounts known, by name; a taken name or a wrong password is refused as the service
    // refuses it. `account_error`, when set, is the answer to every account request instead.
    bool needs_credentials = false;
    std::map<std::string, std::string> accounts;
    std::optional<std::string> account_error;
    // What the screens load; empty: the service did not answer.
    std::optional<std::vector<AchievementView>> achievements = CannedAchievements();
    std::optional<std::vector<LeaderboardView>> leaderboards = CannedLeaderboards();
    // Answers of account requests and loads wait in `pending` until AnswerPending(), as a
    // service's answers do.
    bool answer_later = false;
    std::vector<std::function<void()>> pending;

    void Activate() override;
    void SetDebugLogging(bool on) override;
    bool IsSignedIn() const override;
    void SignIn(Completion done) override;
    void IncrementAchievement(std::string_view id, int steps, Completion done) override;
    void ReportProgress(std::string_view id, double percent, Completion done) override;
    void ReportScore(std::int64_t score, std::string_view leaderboard, Completion done) override;
    void ShowAchievements() override;
    void ShowLeaderboards() override;
    std::string UserName() const override;
    bool NeedsCredentials() const override;
    void CreateAccount(std::string name, std::string password, AccountDone done) override;
    void SignInWith(std::string name, std::string password, AccountDone done) override;
    void LoadAchievements(AchievementsDone done) override;
    void LoadLeaderboards(LeaderboardsDone done) override;

    // The calls of one operation, in order.
    std::vector<Call> Of(std::string_view op) const;
    // Gives every waiting answer; true when there was one.
    bool AnswerPending();

    // The game's seven achievements, some on the way and some unlocked, and both leaderboards
    // with the player ("Player") among the top entries of one and below them on the other.
    static std::vector<AchievementView> CannedAchievements();
    static std::vector<LeaderboardView> CannedLeaderboards();

private:
    void Record(std::string op, std::string_view id = {}, double value = 0);
    void Answer(std::function<void()> answer);
};

class RecordingAnalytics : public Analytics {
public:
    struct Event {
        std::string name;
        Values values;
        bool delivered = false; // collection was on
        friend bool operator==(const Event&, const Event&) = default;
    };

    using Analytics::CustomEvent;

    bool collection = false;
    bool device_statistics = false;
    std::optional<std::string> fail_event; // an event of this name throws
    std::vector<Event> events;

    void CustomEvent(std::string_view name, const Values& values) override;
    void SetCollection(bool on) override { collection = on; }
    void SetDeviceStatistics(bool on) override { device_statistics = on; }

    // The names of every event sent, in order.
    std::vector<std::string> Names() const;
};
