#pragma once

#include "engine/clock.hpp"
#include "engine/settings_store.hpp"
#include "services/Analytics.hpp"
#include "services/GameServices.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Log;
}
namespace services {
class ReportQueue;
namespace http {
class Worker;
struct Response;
} // namespace http
} // namespace services

// What device statistics tell, when the player allows them.
struct DeviceInfo {
    std::string platform; // "linux", "windows", "macos"
    std::string screen;   // "1280x720"
    std::string language; // "en", "de", "other"
};

struct ServiceOptions {
    std::string address = "http://127.0.0.1:27032";
    std::chrono::milliseconds timeout{5000}; // one request, on the real clock
    std::string ca_file;                     // https: trust this file instead of the system's
    // The queue's file; empty: services_queue.db beside the settings file (in memory when the
    // settings are).
    std::filesystem::path queue_file;
    // Unix seconds, for event times and the session's expiry; empty: the system clock.
    std::function<std::int64_t()> unix_now;
    // Asked when events are sent with device statistics on; empty: the platform alone.
    std::function<DeviceInfo()> device;
    // Waits after a failed delivery, on the game's clock: the first, doubled up to the last.
    std::int64_t first_retry_ms = 1000;
    std::int64_t max_retry_ms = 60000;
};

class ServiceClient;

// Usage events through the game service: each event is queued in the client's store with its
// own idempotency key and sent in batches while collection is on.
class ServiceAnalytics : public Analytics {
public:
    using Analytics::CustomEvent;
    void CustomEvent(std::string_view name, const Values& values) override;
    // Off stops sending. Without the stored consent it also drops what waits to be sent: the
    // menu switches collection off for a moment at every start, before it reads the consent,
    // and that must not lose the queue.
    void SetCollection(bool on) override;
    void SetDeviceStatistics(bool on) override { device_statistics_ = on; }

    bool collection() const { return collection_; }
    bool device_statistics() const { return device_statistics_; }

private:
    friend class ServiceClient;
    explicit ServiceAnalytics(ServiceClient& client) : client_(client) {}
    // Events kept by the app's earlier store-only analytics are moved into the queue.
    void TakeOverStoredEvents();

    ServiceClient& client_;
    bool collection_ = false;
    bool device_statistics_ = false;
};

// The game-services client over HTTP to Mirvalo's own service. Requests run on a thread of
// their own; their completions are delivered by pump() on the caller's thread (the game's main
// thread), which the app calls every frame. Every method is for that one thread.
//
// Reports (increments, progress, scores) are written to a local queue first, each with a random
// idempotency key, and sent in order while signed in and the service answers; an entry leaves
// the queue only once the service acknowledged it, and a retry reuses its key, so the service
// counts it once. While the service cannot be reached, deliveries are retried with a doubling
// wait on the game's clock. The game's completions of reports are called when the service
// acknowledged (true) or refused the report for good (false).
class ServiceClient : public GameServices {
public:
    ServiceClient(engine::SettingsStore& store, const engine::Clock& clock, engine::Log* log,
                  ServiceOptions options = {});
    ~ServiceClient() override;
    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;

    void Activate() override;
    void SetDebugLogging(bool on) override { debug_ = on; }
    // True while a session token is kept that has not expired.
    bool IsSignedIn() const override;
    // Without a session answers false; with one asks the service whether it still holds.
    // An unreachable service refuses nothing: true.
    void SignIn(Completion done) override;
    void IncrementAchievement(std::string_view id, int steps, Completion done) override;
    void ReportProgress(std::string_view id, double percent, Completion done) override;
    void ReportScore(std::int64_t score, std::string_view leaderboard, Completion done) override;
    // Call OnShowScreen, which the app sets to open its screen over the current scene.
    void ShowAchievements() override;
    void ShowLeaderboards() override;
    // The account's name while signed in, else empty.
    std::string UserName() const override;

    bool NeedsCredentials() const override { return !IsSignedIn(); }
    // done(true, "") once the session is kept; else done(false, code): the service's error code
    // ("conflict", "unauthorized", "bad_request", "rate_limited", ...) or "unreachable".
    void CreateAccount(std::string name, std::string password, AccountDone done) override;
    void SignInWith(std::string name, std::string password, AccountDone done) override;
    void LoadAchievements(AchievementsDone done) override;
    void LoadLeaderboards(LeaderboardsDone done) override;

    // Forgets the session and asks the service to end it; queued reports wait for the next
    // sign-in.
    void SignOut();

    ServiceAnalytics& analytics() { return analytics_; }

    // Delivers the completions that have come and sends what the queue holds when it may;
    // returns how many completions it delivered.
    std::size_t pump();
    // A request waits for its answer, or a completion waits for pump().
    bool busy() const;
    // Waits (real time) until a completion is ready or the time is up; true when one is.
    bool wait(std::chrono::milliseconds timeout);

    std::size_t queued_reports() const;
    std::size_t queued_events() const;
    // The game-clock time of the next delivery attempt while the service is waited for.
    std::optional<std::int64_t> retry_at() const;
    const std::string& address() const { return address_; }

    // How many events the queue keeps at most: the oldest go first.
    static constexpr std::size_t kMaxQueuedEvents = 1000;

private:
    friend class ServiceAnalytics;
    using Handler = std::function<void(const services::http::Response&)>;

    void request(std::string method, std::string target, std::string body, bool with_token,
                 Handler handler);
    void post(std::function<void()> fn) { local_.push_back(std::move(fn)); }
    void queue_report(std::string target, std::string body, Completion done);
    void flush();
    void send_next_report();
    void send_next_events();
    // What became of a queued report or batch of events, once the answer is in.
    enum class Delivery { Delivered, Refused, Waits };
    Delivery settle(const services::http::Response& r);
    void delivery_failed(std::string_view what);
    void service_answered();
    void keep_session(const std::string& body);
    void forget_session();
    void account_request(std::string target, std::string name, std::string password,
                         AccountDone done);
    std::int64_t unix_now() const;

    engine::SettingsStore& store_;
    const engine::Clock& clock_;
    engine::Log* log_;
    ServiceOptions options_;
    std::string address_;
    std::unique_ptr<services::ReportQueue> queue_;
    std::unique_ptr<services::http::Worker> worker_; // null: the address is not usable
    ServiceAnalytics analytics_;
    bool debug_ = false;

    std::string token_;
    std::int64_t expires_ = 0;
    std::string user_name_;

    std::map<std::uint64_t, Handler> pending_;
    std::deque<std::function<void()>> local_;
    std::map<std::int64_t, Completion> report_done_; // by queue entry
    bool sending_report_ = false;
    bool sending_events_ = false;
    std::int64_t retry_at_ = 0;
    std::int64_t backoff_ms_ = 0;
    bool warned_unreachable_ = false;
};
