#include "services/recording.hpp"

#include <stdexcept>

void RecordingGameServices::Record(std::string op, std::string_view id, double value) {
    if (fail_op && *fail_op == op) throw std::runtime_error(op + " failed: service unreachable");
    calls.push_back({std::move(op), std::string(id), value});
}

void RecordingGameServices::Activate() {
    Record("Activate");
}
void RecordingGameServices::SetDebugLogging(bool on) {
    Record("SetDebugLogging", {}, on ? 1 : 0);
}
bool RecordingGameServices::IsSignedIn() const {
    return signed_in;
}

void RecordingGameServices::SignIn(Completion done) {
    Record("SignIn");
    signed_in = sign_in_succeeds;
    if (done) done(sign_in_succeeds);
}

void RecordingGameServices::IncrementAchievement(std::string_view id, int steps, Completion done) {
    Record("IncrementAchievement", id, steps);
    if (done) done(true);
}

void RecordingGameServices::ReportProgress(std::string_view id, double percent, Completion done) {
    Record("ReportProgress", id, percent);
    if (done) done(true);
}

void RecordingGameServices::ReportScore(std::int64_t score, std::string_view leaderboard,
                                        Completion done) {
    Record("ReportScore", leaderboard, static_cast<double>(score));
    if (done) done(true);
}

void RecordingGameServices::ShowAchievements() {
    Record("ShowAchievements");
}
void RecordingGameServices::ShowLeaderboards() {
    Record("ShowLeaderboards");
}
std::string RecordingGameServices::UserName() const {
    return user_name;
}

std::vector<RecordingGameServices::Call> RecordingGameServices::Of(std::string_view op) const {
    std::vector<Call> out;
    for (const auto& c : calls)
        if (c.op == op) out.push_back(c);
    return out;
}

void RecordingAnalytics::CustomEvent(std::string_view name, const Values& values) {
    if (fail_event && *fail_event == name)
        throw std::runtime_error(std::string(name) + " could not be sent");
    events.push_back({std::string(name), values, collection});
}

std::vector<std::string> RecordingAnalytics::Names() const {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e.name);
    return out;
}
