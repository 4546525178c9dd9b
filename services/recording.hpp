#pragma once

#include "services/Analytics.hpp"
#include "services/GameServices.hpp"

#include <cstdint>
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

    // The calls of one operation, in order.
    std::vector<Call> Of(std::string_view op) const;

private:
    void Record(std::string op, std::string_view id = {}, double value = 0);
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
