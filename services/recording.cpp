/*
 * Plays the game's services and analytics in memory. Operations go through Record, which either
 * throws for the one named in fail_op or appends to calls, before any state changes or any
 * callback runs. SignIn and the reports complete at once, while account requests and loads hand a
 * closure to Answer, which runs it or parks it in pending until AnswerPending. An account request
 * is judged when it is made, but the session fields change when its answer is given.
 * RecordingAnalytics works alone and keeps events in the same manner.
 */
#include "services/recording.hpp"

#include <stdexcept>

// The throw comes before the push, so a failed operation leaves no trace in calls; as callers
// record first, their completion does not run either.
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
    // The flag is overwritten with the outcome, so a refused sign-in also ends a session that was
    // open. It is set before done runs, so the callback sees the new state.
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
    // A double holds whole numbers exactly up to 2^53; a larger score may be rounded in the
    // record.
    Record("ReportScore", leaderboard, static_cast<double>(score));
    if (done) done(true);
}

void RecordingGameServices::ShowAchievements() {
    Record("ShowAchievements");
    // The handler is optional; without one the call is only recorded.
    if (OnShowScreen) OnShowScreen(ServicesScreen::Achievements);
}
void RecordingGameServices::ShowLeaderboards() {
    Record("ShowLeaderboards");
    if (OnShowScreen) OnShowScreen(ServicesScreen::Leaderboards);
}
std::string RecordingGameServices::UserName() const {
    return user_name;
}

bool RecordingGameServices::NeedsCredentials() const {
    return needs_credentials;
}

namespace {
// Names are unique whatever their case.
std::string Folded(std::string name) {
    // Only A to Z change and other bytes pass through, so "ANNA" and "anna" are one name while "Ä"
    // and "ä" stay two.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}
} // namespace

void RecordingGameServices::CreateAccount(std::string name, std::string password,
                                          AccountDone done) {
    Record("CreateAccount", name);
    // An account_error that is set but empty counts as no error, and the usual checks go on.
    std::string error = account_error.value_or("");
    if (error.empty() && accounts.contains(Folded(name))) error = "conflict";
    // Stored now even when the answer is held back, so a second request for the same name gets
    // "conflict" before the first has been answered.
    if (error.empty()) accounts[Folded(name)] = password;
    // name and error are copied in because the answer may run after this call has returned. this
    // is a bare pointer, so the object must outlive its pending answers.
    Answer([this, name, error, done = std::move(done)] {
        if (error.empty()) {
            needs_credentials = false;
            signed_in = true;
            user_name = name;
        }
        if (done) done(error.empty(), error);
    });
}

void RecordingGameServices::SignInWith(std::string name, std::string password, AccountDone done) {
    Record("SignInWith", name);
    std::string error = account_error.value_or("");
    if (error.empty()) {
        auto it = accounts.find(Folded(name));
        // An unknown name and a wrong password give the same word, so the caller cannot tell them
        // apart.
        if (it == accounts.end() || it->second != password) error = "unauthorized";
    }
    Answer([this, name, error, done = std::move(done)] {
        if (error.empty()) {
            needs_credentials = false;
            signed_in = true;
            // The name is kept as typed here, not as registered: after creating "Anna", signing in
            // with "ANNA" makes it "ANNA".
            user_name = name;
        }
        if (done) done(error.empty(), error);
    });
}

void RecordingGameServices::LoadAchievements(AchievementsDone done) {
    Record("LoadAchievements");
    Answer([this, done = std::move(done)] {
        // Read when the answer is given, not when the load was asked for, so a change made in
        // between is what the caller gets.
        if (done) done(achievements);
    });
}

void RecordingGameServices::LoadLeaderboards(LeaderboardsDone done) {
    Record("LoadLeaderboards");
    Answer([this, done = std::move(done)] {
        if (done) done(leaderboards);
    });
}

void RecordingGameServices::Answer(std::function<void()> answer) {
    if (answer_later)
        pending.push_back(std::move(answer));
    else
        answer();
}

bool RecordingGameServices::AnswerPending() {
    if (pending.empty()) return false;
    // Taken out first because an answer may ask for something new and push to pending during the
    // loop; what it adds waits for the next call.
    auto answers = std::move(pending);
    pending.clear();
    for (auto& a : answers)
        a();
    return true;
}

std::vector<AchievementView> RecordingGameServices::CannedAchievements() {
    // Derives the flags from the counts: 50 steps with 12 done is incremental and locked, 1 of 1
    // is a one-shot and unlocked.
    auto one = [](std::string id, int steps, int current, std::string en, std::string de,
                  std::string enInfo, std::string deInfo) {
        AchievementView a;
        a.id = std::move(id);
        a.incremental = steps > 1;
        a.steps = steps;
        a.current_steps = current;
        a.unlocked = current >= steps;
        a.name = {std::move(en), std::move(de)};
        a.description = {std::move(enInfo), std::move(deInfo)};
        return a;
    };
    // Umlauts are written as UTF-8 bytes. The literal is split after \xB6 because a hex escape
    // takes in every hex digit that follows and would swallow the "ffe".
    return {
        one("achievement_beginner", 1, 1, "Beginner", "Anf\xC3\xA4nger",
            "Play your first game to the end.", "Spiele dein erstes Spiel zu Ende."),
        one("achievement_kenner", 50, 12, "Connoisseur", "Kenner", "Play 50 games.",
            "Spiele 50 Spiele."),
        one("achievement_offline_profi", 10, 10, "Offline pro", "Offline-Profi",
            "Win 10 games against the computer.", "Gewinne 10 Spiele gegen den Computer."),
        one("achievement_offline_experte", 50, 10, "Offline expert", "Offline-Experte",
            "Win 50 games against the computer.", "Gewinne 50 Spiele gegen den Computer."),
        one("achievement_online_profi", 10, 3, "Online pro", "Online-Profi",
            "Win 10 online games in public rooms.",
            "Gewinne 10 Online-Spiele in \xC3\xB6"
            "ffentlichen R\xC3\xA4umen."),
        one("achievement_online_experte", 50, 3, "Online expert", "Online-Experte",
            "Win 50 online games in public rooms.",
            "Gewinne 50 Online-Spiele in \xC3\xB6"
            "ffentlichen R\xC3\xA4umen."),
        one("achievement_unbesiegbar", 1, 0, "Invincible", "Unbesiegbar",
            "Win a game without losing a single life.",
            "Gewinne ein Spiel, ohne ein einziges Leben zu verlieren."),
    };
}

std::vector<LeaderboardView> RecordingGameServices::CannedLeaderboards() {
    LeaderboardView offline;
    offline.id = "leaderboard_offline_siege";
    offline.name = {"Offline wins", "Offline-Siege"};
    const char* names[] = {"Anna",   "Bernd",  "Player", "Dora", "Emil",
                           "Frieda", "Gustav", "Hanna",  "Ida",  "Jakob"};
    // Scores fall by 11 from 120, so i = 2 gives "Player" rank 3 with 120 - 22 = 98. offline.me
    // repeats these values and has to change with them.
    for (int i = 0; i < 10; ++i)
        offline.top.push_back({i + 1, names[i], 120 - 11 * i});
    offline.me = LeaderboardEntry{3, "Player", 98};
    LeaderboardView online;
    online.id = "leaderboard_online_siege";
    online.name = {"Online wins", "Online-Siege"};
    online.top = {{1, "Kurt", 40}, {2, "Lena", 31}, {3, "Moritz", 17}};
    // Rank 57 lies beyond the three entries of top, which covers a player who appears only in me.
    online.me = LeaderboardEntry{57, "Player", 3};
    return {std::move(offline), std::move(online)};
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
    // The collection switch is stored as it stands now; an event sent while it is off is still
    // listed, with delivered false.
    events.push_back({std::string(name), values, collection});
}

std::vector<std::string> RecordingAnalytics::Names() const {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e.name);
    return out;
}
