// The game-services client against the real game service, in this process on 127.0.0.1 at a
// free port, with a relay between them that sees every request and can lose answers.
#include "relay.hpp"
#include "tests/common/certificate.hpp"

#include "engine/clock.hpp"
#include "engine/log.hpp"
#include "engine/settings_store.hpp"
#include "services/ServiceClient.hpp"
#include "services_server/auth.hpp"
#include "services_server/service.hpp"
#include "settings/keys.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;
namespace keys = settings::keys;

namespace {

// Real wall-clock time in whole seconds, for session expiry and event times; it does not move with
// the fixture's virtual clock_.
std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads the bytes unchanged; a file that cannot be opened gives an empty string.
std::string FileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture joins three parties: clients made by NewClient talk to relay_, which passes requests
// on to service_. Clients from NewClient share store_ and clock_, so a second client on the same
// store plays the part of the app's next start. Time for retries moves only when a test advances
// clock_, while answers are waited for in real time.
class ServiceClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("mirvalo-client-" + std::to_string(rd()));
        fs::create_directories(dir_ / "app");
        log_.set_stderr(false);
        log_.set_capture(true);
        store_ = engine::SettingsStore::open_folder(dir_ / "app", log_);
        StartService();
    }

    void TearDown() override {
        // Clients go first, because they were built on the store, the clock and the log. The relay
        // goes next, which is why StopService has to cope with a null relay_.
        clients_.clear();
        relay_.reset();
        StopService();
        store_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Without a certificate the service speaks plain HTTP. Each start may get another port, so the
    // relay is told the new one; clients keep the relay's address and notice no move. The database
    // file in dir_ is reused, so accounts and counts survive StopService followed by StartService.
    void StartService(const Certificate* tls = nullptr) {
        services::ServiceConfig config;
        if (tls) {
            config.cert_file = tls->cert_file();
            config.key_file = tls->key_file();
        }
        config.port = 0;
        config.threads = 2;
        config.db = "sqlite:" + (dir_ / "services.db").string();
        config.project = fs::path(MIRVALO_SOURCE_DIR) / "services" / "project.json";
        config.log_level = services::LogLevel::Off;
        config.api.hash_limits = services::HashLimits::Minimum;
        config.api.auth_per_minute = 0;
        config.api.account_auth_per_minute = 0;
        config.api.events_per_minute = 0;
        config.api.address_rate = 0;
        config.api.account_rate = 0;
        service_ = std::make_unique<services::Service>(config);
        relay_->set_upstream(service_->start());
    }

    void StopService() {
        // The relay loses its upstream before the service stops, so it no longer has a port to
        // pass requests to.
        if (relay_) relay_->set_upstream(0);
        if (service_) service_->stop();
        service_.reset();
    }

    ServiceClient& NewClient(ServiceOptions options = {}) {
        // An address still equal to the default is replaced by the relay's; one that a test set
        // itself is kept. The timeout is overwritten in either case.
        if (options.address == ServiceOptions{}.address) options.address = relay_->address();
        options.timeout = std::chrono::milliseconds(3000);
        clients_.push_back(std::make_unique<ServiceClient>(*store_, clock_, &log_, options));
        // The reference stays good while more clients are added, since the vector moves only the
        // pointers. It ends with clients_.clear().
        return *clients_.back();
    }

    // Pumps until `done` holds; real time, bounded.
    template <class F> bool PumpUntil(ServiceClient& c, F done) {
        // Pumps before it asks done(), because callbacks are delivered by pump(). The bound is ten
        // real seconds, and clock_ is not advanced here: a report waiting for its retry time will
        // not go out during this loop unless the test has moved the clock first.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            c.pump();
            if (done()) return true;
            c.wait(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Pumps until nothing is in flight.
    bool Settle(ServiceClient& c) {
        // The first pump may start a request, which is then waited for. Success means only that
        // nothing is in flight; reports can still be queued, as they are after a failed attempt.
        return PumpUntil(c, [&c] { return !c.busy(); });
    }

    // Makes an account and keeps its session.
    void SignUp(ServiceClient& c, const std::string& name,
                const std::string& password = "secret-words") {
        // A failed ASSERT in here leaves only SignUp, and the calling test goes on.
        std::optional<bool> ok;
        c.CreateAccount(name, password, [&ok](bool success, std::string) { ok = success; });
        ASSERT_TRUE(PumpUntil(c, [&ok] { return ok.has_value(); }));
        ASSERT_TRUE(*ok);
    }

    // Answers -1 for an unknown player and 0 for a known one without a record of the achievement,
    // so the two cases can be told apart. It reads the service's store directly, past client and
    // relay.
    std::int64_t Steps(const std::string& player, std::string_view achievement) {
        auto& store = service_->store();
        const auto account = store.find_account(player);
        if (!account) return -1;
        for (const auto& a : store.achievements(account->id))
            if (a.id == achievement) return a.current_steps;
        return 0;
    }

    // One name can have several entries in the result, so their counts are added up.
    std::int64_t EventCount(const std::string& name) {
        std::int64_t n = 0;
        for (const auto& c : service_->store().event_counts(2, UnixNow()))
            if (c.name == name) n += c.count;
        return n;
    }

    fs::path dir_;
    engine::Log log_;
    std::unique_ptr<engine::SettingsStore> store_;
    engine::VirtualClock clock_;
    // Made with the fixture object itself, before SetUp, because StartService uses relay_ without
    // asking whether it is there.
    std::unique_ptr<Relay> relay_ = std::make_unique<Relay>();
    std::unique_ptr<services::Service> service_;
    std::vector<std::unique_ptr<ServiceClient>> clients_;
};

// Accounts and sessions.

TEST_F(ServiceClientTest, AnAccountKeepsItsTokenInTheStoreAndNeverThePassword) {
    auto& c = NewClient();
    EXPECT_TRUE(c.NeedsCredentials());
    SignUp(c, "Ada", "correct horse battery");
    EXPECT_TRUE(c.IsSignedIn());
    EXPECT_FALSE(c.NeedsCredentials());
    EXPECT_EQ(c.UserName(), "Ada");
    // The token is 64 characters long; another test builds a false one of the same length.
    EXPECT_EQ(settings::read(*store_, keys::ServicesToken).size(), 64u);
    EXPECT_EQ(settings::read(*store_, keys::ServicesUserName), "Ada");
    EXPECT_GT(std::stoll(settings::read(*store_, keys::ServicesTokenExpires)), UnixNow());
    // Each file in the app's folder is searched, so the password would be found under whatever key
    // it had been written.
    for (const auto& entry : fs::directory_iterator(dir_ / "app"))
        EXPECT_EQ(FileText(entry.path()).find("correct horse battery"), std::string::npos)
            << entry.path();

    // The next start of the app finds the session and the service confirms it.
    auto& again = NewClient();
    // True before any request was made: the kept token and its expiry are enough for the client to
    // count itself signed in, and SignIn then asks the service.
    EXPECT_TRUE(again.IsSignedIn());
    std::optional<bool> signedIn;
    again.SignIn([&signedIn](bool ok) { signedIn = ok; });
    EXPECT_FALSE(signedIn) << "the answer comes later, from pump()";
    ASSERT_TRUE(PumpUntil(again, [&] { return signedIn.has_value(); }));
    EXPECT_TRUE(*signedIn);
    EXPECT_EQ(again.UserName(), "Ada");
}

TEST_F(ServiceClientTest, SigningOutEndsTheSessionAtTheServiceToo) {
    auto& c = NewClient();
    SignUp(c, "Ida");
    // Read before SignOut, which empties the stored token. The service's store is asked by the
    // token's hash, so the test computes that as well.
    const auto token = settings::read(*store_, keys::ServicesToken);
    const auto hash = services::token_hash(token);
    ASSERT_TRUE(service_->store().session_account(hash, UnixNow()));
    c.SignOut();
    EXPECT_FALSE(c.IsSignedIn());
    EXPECT_EQ(settings::read(*store_, keys::ServicesToken), "");
    // SignOut ends the session in the client at once, while the service learns of it by a request.
    // Only after settling can its store be checked.
    ASSERT_TRUE(Settle(c));
    EXPECT_FALSE(service_->store().session_account(hash, UnixNow()))
        << "a copy of the token is worth nothing now";
    // Signing out again, without a session, asks nothing.
    const auto asked = relay_->seen("/v1/sessions").size();
    // The count of session requests is taken before the second SignOut and compared after it,
    // since the relay keeps the earlier ones in its record.
    c.SignOut();
    ASSERT_TRUE(Settle(c));
    EXPECT_EQ(relay_->seen("/v1/sessions").size(), asked);
}

TEST_F(ServiceClientTest, AccountRequestsTellWhatWentWrong) {
    // The first case asks for the same name in lower case and gets a conflict, so account names
    // are compared without regard to case.
    SignUp(NewClient(), "Taken");
    struct Case {
        const char* what;
        bool create;
        std::string name;
        std::string password;
        bool service_up;
        std::string error;
    };
    const Case cases[] = {
        {"name taken", true, "taken", "another-pass", true, "conflict"},
        {"wrong password", false, "Taken", "not-the-password", true, "unauthorized"},
        {"unknown name", false, "Nobody", "whatever-pass", true, "unauthorized"},
        {"password too short", true, "Shorty", "short", true, "bad_request"},
        {"service down", false, "Taken", "secret-words", false, "unreachable"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The service is not started again afterwards, so this case has to stay last in the table.
        if (!k.service_up) StopService();
        auto& c = NewClient();
        // The shared store may still hold the session from SignUp above. Without this the new
        // client would start signed in and the checks after the failed request would not hold.
        c.SignOut();
        // Empty until the callback runs, which keeps no answer yet apart from an answer of
        // failure.
        std::optional<std::pair<bool, std::string>> result;
        auto done = [&result](bool ok, std::string error) { result.emplace(ok, std::move(error)); };
        if (k.create)
            c.CreateAccount(k.name, k.password, done);
        else
            c.SignInWith(k.name, k.password, done);
        ASSERT_TRUE(PumpUntil(c, [&] { return result.has_value(); }));
        EXPECT_FALSE(result->first);
        EXPECT_EQ(result->second, k.error);
        EXPECT_FALSE(c.IsSignedIn());
        EXPECT_EQ(settings::read(*store_, keys::ServicesToken), "");
    }
}

TEST_F(ServiceClientTest, SignInWithoutALiveSessionAnswersFalse) {
    SignUp(NewClient(), "Bea");
    struct Case {
        const char* what;
        std::int64_t clock_ahead; // seconds the app's wall clock is ahead of the service's
        bool drop_token;
    };
    // The order matters. The expired case needs the session that SignUp stored, and the second
    // case drops it. 31 * 86400 is 2678400 seconds, or 31 days ahead, which is past the session's
    // stored expiry.
    const Case cases[] = {{"session expired", 31 * 86400, false}, {"no session", 0, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ServiceOptions o;
        // Only the client's idea of the time is shifted; the service keeps the real one.
        o.unix_now = [ahead = k.clock_ahead] { return UnixNow() + ahead; };
        auto& c = NewClient(o);
        if (k.drop_token) c.SignOut();
        EXPECT_FALSE(c.IsSignedIn());
        EXPECT_TRUE(c.NeedsCredentials());
        EXPECT_EQ(c.UserName(), "");
        std::optional<bool> signedIn;
        c.SignIn([&signedIn](bool ok) { signedIn = ok; });
        // Even an answer that needs no request is not given inside SignIn but by a later pump(),
        // so callers can rely on one order of events.
        EXPECT_FALSE(signedIn);
        ASSERT_TRUE(PumpUntil(c, [&] { return signedIn.has_value(); }));
        EXPECT_FALSE(*signedIn);
        // The client decided by itself: the relay saw no question about the account.
        EXPECT_TRUE(relay_->seen("/v1/me").empty());
    }
}

TEST_F(ServiceClientTest, ASessionTheServiceNoLongerKnowsEndsAtItsFirstRequest) {
    auto& c = NewClient();
    SignUp(c, "Cleo");
    // Only the token is replaced. The expiry stored for Cleo stays, so the next client takes the
    // session for a live one until the service refuses it.
    settings::write(*store_, keys::ServicesToken, std::string(64, 'a'));
    auto& stale = NewClient();
    EXPECT_TRUE(stale.IsSignedIn());
    std::optional<bool> signedIn;
    stale.SignIn([&signedIn](bool ok) { signedIn = ok; });
    ASSERT_TRUE(PumpUntil(stale, [&] { return signedIn.has_value(); }));
    EXPECT_FALSE(*signedIn);
    EXPECT_FALSE(stale.IsSignedIn());
    // The refusal clears the stored token as well, so a later start does not try it again.
    EXPECT_EQ(settings::read(*store_, keys::ServicesToken), "");
}

// Reports.

TEST_F(ServiceClientTest, ReportsMadeWhileTheServiceIsDownArriveOnceInOrderWhenItIsBack) {
    auto& c = NewClient();
    SignUp(c, "Dora");
    StopService();
    c.IncrementAchievement("achievement_kenner", 1, IgnoreResult);
    c.ReportScore(5, "leaderboard_offline_siege", IgnoreResult);
    c.IncrementAchievement("achievement_offline_profi", 1, IgnoreResult);
    // The reports are in the queue as soon as they are made, before the first attempt to send
    // them.
    EXPECT_EQ(c.queued_reports(), 3u);
    c.pump();
    ASSERT_TRUE(Settle(c));
    // The failed attempt removed nothing, neither the report it tried nor those behind it.
    EXPECT_EQ(c.queued_reports(), 3u);
    // clock_ has not moved during the attempt, so the retry time is exactly the first wait of 1000
    // ms from now.
    ASSERT_EQ(c.retry_at(), clock_.now_ms() + 1000);

    // No second attempt before the wait is over, on the game's clock.
    StartService();
    // The two steps test the edge: at 999 ms the client stays idle though the service is back, and
    // at 1000 ms it sends.
    clock_.advance(999);
    c.pump();
    EXPECT_FALSE(c.busy());
    clock_.advance(1);
    ASSERT_TRUE(PumpUntil(c, [&] { return c.queued_reports() == 0 && !c.busy(); }));

    EXPECT_EQ(Steps("Dora", "achievement_kenner"), 1);
    EXPECT_EQ(Steps("Dora", "achievement_offline_profi"), 1);
    auto& store = service_->store();
    EXPECT_EQ(
        store.player_score("leaderboard_offline_siege", store.find_account("Dora")->id)->score, 5);
    // Sign-up is left out by its target and failed attempts by their status, which leaves the
    // reports the service accepted, in the order it got them.
    std::vector<std::string> delivered;
    for (const auto& s : relay_->seen())
        if (s.status == 200 && s.method == "POST" && s.target != "/v1/accounts")
            delivered.push_back(s.target);
    EXPECT_EQ(delivered,
              (std::vector<std::string>{"/v1/achievements/achievement_kenner/increment",
                                        "/v1/leaderboards/leaderboard_offline_siege/scores",
                                        "/v1/achievements/achievement_offline_profi/increment"}));
    // Nothing more is sent later.
    const auto requests = relay_->seen().size();
    clock_.advance(120000);
    c.pump();
    ASSERT_TRUE(Settle(c));
    EXPECT_EQ(relay_->seen().size(), requests);
}

TEST_F(ServiceClientTest, TheWaitBetweenAttemptsDoublesUpToItsBound) {
    ServiceOptions o;
    o.first_retry_ms = 1000;
    o.max_retry_ms = 5000;
    auto& c = NewClient(o);
    SignUp(c, "Edda");
    StopService();
    c.IncrementAchievement("achievement_kenner", 1, IgnoreResult);
    // Doubling from 1000 gives 2000 and 4000; the next would be 8000 but is held at max_retry_ms,
    // 5000, and stays there.
    for (const std::int64_t wait : {1000, 2000, 4000, 5000, 5000}) {
        SCOPED_TRACE(wait);
        const auto attempts = relay_->seen("/increment").size();
        c.pump();
        ASSERT_TRUE(Settle(c));
        // Exactly one attempt in each round: the first report is tried and nothing is repeated
        // before its time.
        EXPECT_EQ(relay_->seen("/increment").size(), attempts + 1);
        ASSERT_EQ(c.retry_at(), clock_.now_ms() + wait);
        clock_.advance(wait - 1);
        c.pump();
        EXPECT_FALSE(c.busy());
        // Brings the clock to the exact retry time. The pump of the next round, or the one after
        // the loop, can therefore send without a further advance.
        clock_.advance(1);
    }
    // Once the service answers again, the wait starts from the first again.
    StartService();
    c.pump();
    ASSERT_TRUE(PumpUntil(c, [&] { return c.queued_reports() == 0 && !c.busy(); }));
    StopService();
    c.IncrementAchievement("achievement_kenner", 1, IgnoreResult);
    c.pump();
    ASSERT_TRUE(Settle(c));
    // One success was enough to forget the long waits: the new failure waits 1000 again, not 5000.
    EXPECT_EQ(c.retry_at(), clock_.now_ms() + 1000);
}

TEST_F(ServiceClientTest, AQueuedReportSurvivesARestartOfTheApp) {
    struct Case {
        const char* what;
        bool service_down; // else signed out when the report was made
    };
    const Case cases[] = {{"service down", true}, {"signed out", false}};
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case gets its own account, Fritz0 and then Fritz1, because the service's database
        // is shared and the steps of the first case would count in the second.
        const std::string name = "Fritz" + std::to_string(n++);
        {
            auto& c = NewClient();
            SignUp(c, name);
            if (k.service_down)
                StopService();
            else
                c.SignOut();
            c.IncrementAchievement("achievement_online_profi", 1, IgnoreResult);
            c.pump();
            ASSERT_TRUE(Settle(c));
            EXPECT_EQ(c.queued_reports(), 1u);
            // Destroying the client stands for closing the app. What the next client knows of the
            // report can then come only from store_.
            clients_.clear();
        }
        if (k.service_down) StartService();
        auto& after = NewClient();
        // The clock was not advanced since the failed attempt, so the delivery below also shows
        // that the new client does not sit out the old client's retry wait.
        EXPECT_EQ(after.queued_reports(), 1u);
        // A report made while signed out has no session to travel with. It waits in the queue
        // until the player signs in and is then counted for that account.
        if (!k.service_down) {
            std::optional<bool> ok;
            after.SignInWith(name, "secret-words",
                             [&ok](bool success, std::string) { ok = success; });
            ASSERT_TRUE(PumpUntil(after, [&] { return ok.has_value(); }));
        }
        ASSERT_TRUE(PumpUntil(after, [&] { return after.queued_reports() == 0 && !after.busy(); }));
        EXPECT_EQ(Steps(name, "achievement_online_profi"), 1);
        clients_.clear();
    }
}

TEST_F(ServiceClientTest, ARepeatedSendAfterALostAnswerCountsOnce) {
    struct Case {
        const char* what;
        std::string target;
    };
    // The relay's record is not cleared between the cases. Since their targets differ, each still
    // finds exactly its own two requests below.
    const Case cases[] = {{"increment", "/increment"}, {"usage event", "/v1/events"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto& c = NewClient();
        SignUp(c, std::string("Gus") + k.what[0]);
        c.analytics().SetCollection(true);
        // The request reaches the service and is carried out, but its answer does not come back.
        // To the client that looks like a failure, so it will send again.
        relay_->lose_answers(k.target, 1);
        if (k.target == "/v1/events")
            c.analytics().CustomEvent("StartGame");
        else
            c.IncrementAchievement("achievement_kenner", 1, IgnoreResult);
        c.pump();
        ASSERT_TRUE(Settle(c));
        // Each case fills only one of the two queues, so the sum serves both.
        EXPECT_EQ(c.queued_reports() + c.queued_events(), 1u) << "an unanswered report stays";
        // Reaches the retry time after the first failure, which is 1000 ms away unless the options
        // say otherwise.
        clock_.advance(1000);
        ASSERT_TRUE(
            PumpUntil(c, [&] { return c.queued_reports() + c.queued_events() == 0 && !c.busy(); }));
        const auto sent = relay_->seen(k.target);
        ASSERT_EQ(sent.size(), 2u);
        // Equal bodies let the service recognise the second request as a repeat. With a new key
        // for each attempt it would count twice.
        EXPECT_EQ(sent[0].body, sent[1].body) << "the retry carries the same key";
        EXPECT_EQ(sent[1].status, 200);
        if (k.target == "/v1/events")
            EXPECT_EQ(EventCount("StartGame"), 1);
        else
            EXPECT_EQ(Steps(std::string("Gus") + k.what[0], "achievement_kenner"), 1);
        clients_.clear();
    }
}

TEST_F(ServiceClientTest, TwoInstallsOfOneAccountRacingIncrementsLoseNone) {
    auto& first = NewClient();
    SignUp(first, "Nora");
    fs::create_directories(dir_ / "other");
    // A folder of its own gives the second install its own session and its own queue. It is
    // declared before the client that uses it, so it is destroyed after it.
    auto otherStore = engine::SettingsStore::open_folder(dir_ / "other", log_);
    ServiceOptions o;
    // This client is not made by NewClient, so the relay's address has to be set by hand.
    o.address = relay_->address();
    ServiceClient second(*otherStore, clock_, &log_, o);
    std::optional<bool> ok;
    second.SignInWith("Nora", "secret-words", [&ok](bool success, std::string) { ok = success; });
    ASSERT_TRUE(PumpUntil(second, [&] { return ok.has_value(); }));
    ASSERT_TRUE(*ok);
    constexpr int kEach = 25;
    for (int i = 0; i < kEach; ++i) {
        first.IncrementAchievement("achievement_offline_experte", 1, IgnoreResult);
        second.IncrementAchievement("achievement_offline_experte", 1, IgnoreResult);
    }
    // PumpUntil pumps only the client it is given; the second is pumped inside the condition, so
    // both have requests under way in the same loop.
    ASSERT_TRUE(PumpUntil(first, [&] {
        second.pump();
        return first.queued_reports() + second.queued_reports() == 0 && !first.busy() &&
               !second.busy();
    }));
    // 25 increments from each install make 50. An install that sent a total it had read earlier,
    // instead of an increment, would overwrite steps of the other.
    EXPECT_EQ(Steps("Nora", "achievement_offline_experte"), 2 * kEach);
}

TEST_F(ServiceClientTest, CompletionsOfReportsComeWhenTheServiceAcknowledged) {
    auto& c = NewClient();
    SignUp(c, "Hugo");
    std::vector<std::pair<std::string, bool>> done;
    // Makes a callback that records its label and result in done, so both the order and the
    // outcome of the completions can be checked.
    auto note = [&done](std::string what) {
        return [&done, what](bool ok) { done.emplace_back(what, ok); };
    };
    c.IncrementAchievement("achievement_kenner", 1, note("kenner"));
    c.ReportProgress("achievement_beginner", 100, note("beginner"));
    c.IncrementAchievement("no_such_achievement", 1, note("unknown"));
    c.ReportScore(3, "leaderboard_online_siege", note("score"));
    // Nothing is called back while the reports are being made; completions come from pump().
    EXPECT_TRUE(done.empty());
    ASSERT_TRUE(PumpUntil(c, [&] { return done.size() == 4; }));
    EXPECT_EQ(done,
              (std::vector<std::pair<std::string, bool>>{
                  {"kenner", true}, {"beginner", true}, {"unknown", false}, {"score", true}}));
    EXPECT_EQ(c.queued_reports(), 0u) << "a refused report does not hold up the rest";
}

// What the screens show.

TEST_F(ServiceClientTest, TheScreensLoadTheAccountsAchievementsAndBoards) {
    auto& c = NewClient();
    SignUp(c, "Ines");
    c.IncrementAchievement("achievement_offline_profi", 1, IgnoreResult);
    c.IncrementAchievement("achievement_offline_profi", 1, IgnoreResult);
    c.ReportProgress("achievement_unbesiegbar", 100, IgnoreResult);
    c.ReportScore(7, "leaderboard_offline_siege", IgnoreResult);
    ASSERT_TRUE(PumpUntil(c, [&] { return c.queued_reports() == 0 && !c.busy(); }));

    // The outer optional is empty until the callback has run; the inner one is empty when the list
    // could not be loaded. A single optional could not tell waiting from failure.
    std::optional<std::optional<std::vector<AchievementView>>> achievements;
    c.LoadAchievements([&](auto a) { achievements = std::move(a); });
    std::optional<std::optional<std::vector<LeaderboardView>>> boards;
    c.LoadLeaderboards([&](auto b) { boards = std::move(b); });
    ASSERT_TRUE(PumpUntil(c, [&] { return achievements && boards; }));
    ASSERT_TRUE(*achievements);
    ASSERT_EQ((*achievements)->size(), 7u);
    for (const auto& a : **achievements) {
        SCOPED_TRACE(a.id);
        EXPECT_FALSE(a.name[0].empty());
        EXPECT_FALSE(a.name[1].empty());
        if (a.id == "achievement_offline_profi") {
            EXPECT_TRUE(a.incremental);
            // Two single increments stand against a goal of 10 steps, so current_steps is 2 and
            // the achievement stays locked.
            EXPECT_EQ(a.steps, 10);
            EXPECT_EQ(a.current_steps, 2);
            EXPECT_FALSE(a.unlocked);
        } else if (a.id == "achievement_unbesiegbar") {
            EXPECT_TRUE(a.unlocked);
        } else {
            EXPECT_FALSE(a.unlocked);
        }
    }
    ASSERT_TRUE(*boards);
    ASSERT_EQ((*boards)->size(), 2u);
    for (const auto& b : **boards) {
        SCOPED_TRACE(b.id);
        if (b.id == "leaderboard_offline_siege") {
            ASSERT_EQ(b.top.size(), 1u);
            // Ines is the only player with a score, so she is first in the top list and the same
            // entry comes back as her own.
            EXPECT_EQ(b.top[0], (LeaderboardEntry{1, "Ines", 7}));
            EXPECT_EQ(b.me, (LeaderboardEntry{1, "Ines", 7}));
        } else {
            EXPECT_TRUE(b.top.empty());
            EXPECT_FALSE(b.me);
        }
    }

    // Without an answer the screens learn that nothing could be loaded.
    StopService();
    // Without the reset the earlier answer would end the wait at once, and the last check would
    // look at the old list.
    achievements.reset();
    c.LoadAchievements([&](auto a) { achievements = std::move(a); });
    ASSERT_TRUE(PumpUntil(c, [&] { return achievements.has_value(); }));
    EXPECT_FALSE(*achievements);
}

TEST_F(ServiceClientTest, TheScreensOpenThroughTheAppsHook) {
    auto& c = NewClient();
    std::vector<ServicesScreen> opened;
    c.OnShowScreen = [&opened](ServicesScreen s) { opened.push_back(s); };
    c.ShowAchievements();
    c.ShowLeaderboards();
    EXPECT_EQ(opened, (std::vector<ServicesScreen>{ServicesScreen::Achievements,
                                                   ServicesScreen::Leaderboards}));
    // With no hook set the call throws instead of doing nothing, so the caller learns that no
    // screen was opened.
    c.OnShowScreen = nullptr;
    EXPECT_THROW(c.ShowLeaderboards(), std::runtime_error) << "the menu shows the message";
}

// Usage events.

TEST_F(ServiceClientTest, SwitchingCollectionOffStopsSendingAndWithoutConsentDropsTheQueue) {
    struct Case {
        const char* what;
        int consent;
        // How many of the two queued events are left once collection is off: with consent 1 both
        // stay, with 0 or -1 none does.
        std::size_t kept;
    };
    const Case cases[] = {{"consent withdrawn", 0, 0},
                          {"never asked", -1, 0},
                          {"the menu's pause before it reads the consent", 1, 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        settings::write(*store_, keys::A, k.consent);
        auto& c = NewClient();
        auto& usage = c.analytics();
        usage.CustomEvent("StartGame");
        EXPECT_EQ(c.queued_events(), 0u) << "nothing is collected before collection is on";
        usage.SetCollection(true);
        usage.CustomEvent("StartGame");
        usage.CustomEvent("EndGame", {{"Seats", "4"}});
        EXPECT_EQ(c.queued_events(), 2u);
        usage.SetCollection(false);
        // Made while collection is off, so it is not queued even when the earlier two are kept:
        // the count stays at 2, not 3.
        usage.CustomEvent("EndGame");
        EXPECT_EQ(c.queued_events(), k.kept);
        c.pump();
        ASSERT_TRUE(Settle(c));
        EXPECT_TRUE(relay_->seen("/v1/events").empty()) << "nothing is sent while it is off";
        // Switching on again sends what was kept. With nothing kept the wait ends at once and the
        // service's count stays 0.
        usage.SetCollection(true);
        ASSERT_TRUE(PumpUntil(c, [&] { return c.queued_events() == 0 && !c.busy(); }));
        EXPECT_EQ(EventCount("StartGame") + EventCount("EndGame"),
                  static_cast<std::int64_t>(k.kept));
        // The next case on a service of its own.
        clients_.clear();
        // The service must let go of its database before the files are removed. The -wal and -shm
        // files are SQLite's companions to the database and go with it, or old content could be
        // carried into the new one.
        StopService();
        for (const char* file : {"services.db", "services.db-wal", "services.db-shm"})
            fs::remove(dir_ / file);
        // A new relay starts with an empty record, so the check that no events were sent holds for
        // the next case too. The clients were cleared first because they hold the old relay's
        // address.
        relay_ = std::make_unique<Relay>();
        StartService();
    }
}

TEST_F(ServiceClientTest, DeviceStatisticsGoWithEventsOnlyWhenSwitchedOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        relay_ = std::make_unique<Relay>();
        // The service keeps running through both cases; only the relay is new, so its upstream has
        // to be set here and not by StartService.
        relay_->set_upstream(service_->port());
        ServiceOptions o;
        // The device is described by a function given in the options, which lets the test compare
        // exact values.
        o.device = [] { return DeviceInfo{"linux", "1280x720", "de"}; };
        auto& c = NewClient(o);
        auto& usage = c.analytics();
        usage.SetCollection(true);
        usage.SetDeviceStatistics(on);
        usage.CustomEvent("BugFeedback", {{"Text", "the cards stick"}});
        ASSERT_TRUE(PumpUntil(c, [&] { return c.queued_events() == 0 && !c.busy(); }));
        const auto sent = relay_->seen("/v1/events");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].status, 200);
        const auto event = json::parse(sent[0].body)["events"][0];
        EXPECT_EQ(event["name"], "BugFeedback");
        EXPECT_EQ(event["values"], (json{{"Text", "the cards stick"}}));
        // The time is sent in seconds and may differ by up to a minute from the moment of the
        // check.
        EXPECT_NEAR(event["time"].get<double>(), static_cast<double>(UnixNow()), 60);
        EXPECT_EQ(event["key"].get<std::string>().size(), 32u);
        if (on)
            EXPECT_EQ(event["device"],
                      (json{{"platform", "linux"}, {"screen", "1280x720"}, {"language", "de"}}));
        else
            EXPECT_FALSE(event.contains("device"));
        clients_.clear();
    }
}

TEST_F(ServiceClientTest, EventsGoInBatchesOfAtMostAHundred) {
    auto& c = NewClient();
    auto& usage = c.analytics();
    usage.SetCollection(true);
    // With 150 events the first request takes 0 to 99 and the second 100 to 149. Index 49 of the
    // second is therefore number 149, which shows that the order is kept.
    for (int i = 0; i < 150; ++i)
        usage.CustomEvent("ZwanzigGames", {{"Number", std::to_string(i)}});
    ASSERT_TRUE(PumpUntil(c, [&] { return c.queued_events() == 0 && !c.busy(); }));
    const auto sent = relay_->seen("/v1/events");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(json::parse(sent[0].body)["events"].size(), 100u);
    EXPECT_EQ(json::parse(sent[1].body)["events"].size(), 50u);
    EXPECT_EQ(json::parse(sent[1].body)["events"][49]["values"]["Number"], "149");
    EXPECT_EQ(EventCount("ZwanzigGames"), 150);
}

TEST_F(ServiceClientTest, EventsKeptByTheEarlierStoreOnlyAnalyticsAreSent) {
    // Three lines, of which the middle one is not JSON. It is skipped without losing the event
    // after it, so two events are taken over.
    settings::write(*store_, keys::AnalyticsEvents,
                    "{\"name\":\"StartGame\",\"values\":{},\"time\":1700000000000}\nnot json\n"
                    "{\"name\":\"EndGame\",\"values\":{\"A\":\"1\"},\"time\":1700000001000}\n");
    auto& c = NewClient();
    c.analytics().SetCollection(true);
    EXPECT_EQ(c.queued_events(), 2u);
    // The old key is emptied once its events are in the client's queue; otherwise the next start
    // would take them over again.
    EXPECT_EQ(settings::read(*store_, keys::AnalyticsEvents), "");
    ASSERT_TRUE(PumpUntil(c, [&] { return c.queued_events() == 0 && !c.busy(); }));
    const auto events = json::parse(relay_->seen("/v1/events").at(0).body)["events"];
    ASSERT_EQ(events.size(), 2u);
    // The old entries hold milliseconds and the service gets seconds: 1700000000000 becomes
    // 1700000000.
    EXPECT_EQ(events[0]["time"], 1700000000);
    EXPECT_EQ(events[1]["values"], (json{{"A", "1"}}));
}

TEST_F(ServiceClientTest, OverHttpsTheClientTalksToAServiceItTrusts) {
    const Certificate certificate;
    StopService();
    StartService(&certificate);
    // Explicit address, so NewClient keeps it and the client talks to the service without the
    // relay.
    const std::string address = "https://127.0.0.1:" + std::to_string(service_->port());
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted);
        ServiceOptions o;
        o.address = address;
        // Only the trusted client is given the test certificate as its authority. The other cannot
        // verify the service and reports it as unreachable, the same error as for a service that
        // is down.
        if (trusted) o.ca_file = certificate.cert_file();
        auto& c = NewClient(o);
        std::optional<std::string> error;
        c.CreateAccount(trusted ? "Kim" : "Lou", "secret-words",
                        [&error](bool, std::string e) { error = std::move(e); });
        ASSERT_TRUE(PumpUntil(c, [&] { return error.has_value(); }));
        EXPECT_EQ(*error, trusted ? "" : "unreachable");
        EXPECT_EQ(c.IsSignedIn(), trusted);
        if (!trusted) continue;
        c.IncrementAchievement("achievement_kenner", 1, IgnoreResult);
        ASSERT_TRUE(PumpUntil(c, [&] { return c.queued_reports() == 0 && !c.busy(); }));
        EXPECT_EQ(Steps("Kim", "achievement_kenner"), 1);
        // The next client shares the store. Signing out removes Kim's session, so that client
        // starts signed out and the check of its state means something.
        c.SignOut();
    }
}

TEST_F(ServiceClientTest, AnAddressThatIsNotHttpSendsNothingAndKeepsTheReports) {
    ServiceOptions o;
    o.address = "ws://127.0.0.1:1";
    auto& c = NewClient(o);
    std::optional<std::string> error;
    c.SignInWith("Jo", "secret-words", [&error](bool, std::string e) { error = std::move(e); });
    // Queued without a session, and with an address nothing can be sent to, the report still has
    // to stay for later.
    c.IncrementAchievement("achievement_kenner", 1, IgnoreResult);
    ASSERT_TRUE(PumpUntil(c, [&] { return error.has_value(); }));
    EXPECT_EQ(*error, "unreachable");
    EXPECT_EQ(c.queued_reports(), 1u);
    // The caller sees only the general error; the log names the address that could not be used.
    EXPECT_TRUE(log_.contains("ws://127.0.0.1:1"));
}

} // namespace
