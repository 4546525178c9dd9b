#pragma once

#include "hosting/log.hpp"
#include "services_server/auth.hpp"
#include "services_server/project.hpp"
#include "services_server/rate_limit.hpp"
#include "services_server/store.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>

// The service's endpoints, apart from HTTP: a request in, a response out. The HTTP server feeds
// it; nothing here knows sockets.
namespace services {

// Passwords and tokens are never passed to the log: requests are logged by method, path and
// status only.
using hosting::Log;
using hosting::LogLevel;

inline constexpr std::size_t max_body_bytes = 16 * 1024;

struct Request {
    std::string method; // "GET", "POST", ...
    std::string target; // path and query, as on the request line
    std::string authorization;
    std::string body;
    std::string peer; // the client's address, for the rate limits
};

struct Response {
    int status = 200;
    std::string body;       // JSON
    double retry_after = 0; // seconds, sent with 429
};

struct ApiConfig {
    HashLimits hash_limits = HashLimits::Interactive;
    std::string report_token; // empty: GET /v1/report is forbidden
    // Rate limits; a rate of 0 switches that limit off.
    double address_rate = 50; // requests a second per address
    double address_burst = 100;
    double account_rate = 20; // reports a second per account
    double account_burst = 200;
    double auth_per_minute = 10; // account creations and sign-ins per address
    // Sign-ins per account name, from any address: guessing one player's password from many
    // addresses is slow too.
    double account_auth_per_minute = 5;
    // Usage events per address sent without a token (those with one count as the account's
    // reports); the burst takes at least one full batch.
    double events_per_minute = 120;
    double events_burst = 1000;
    // Usage events older than this are deleted at start and once a day; 0 keeps them.
    int keep_events_days = 400;
    std::int64_t token_lifetime = 30 * 86400;
    // Unix seconds; tests may move it.
    std::function<std::int64_t()> clock;
    // The rate limits' clock; empty: the steady clock. Tests may move it.
    std::function<RateLimiter::Clock::time_point()> limits_clock;
};

class Api {
public:
    Api(Store& store, Project project, ApiConfig config, Log& log);

    // Never throws: every failure becomes an error response.
    Response handle(const Request& request);

    // Deletes the usage events older than the days they are kept; handle() does it again once a
    // day. Throws StoreError.
    void prune_events();

    const Project& project() const { return project_; }

private:
    struct Route;
    Response route(const Request& request);
    std::int64_t now() const;
    RateLimiter::Clock::time_point limits_now() const;
    void prune_events_when_due();
    std::int64_t signed_in(const Request& request);
    bool report_allowed(std::int64_t account);

    Response health();
    Response project_json();
    Response create_account(const Request& request);
    Response sign_in(const Request& request);
    Response sign_out(const Request& request);
    Response me(const Request& request);
    Response achievement_report(const Request& request, const std::string& id, bool increment);
    Response achievements(const Request& request);
    Response score(const Request& request, const std::string& id);
    Response leaderboards(const Request& request);
    Response events(const Request& request);
    Response report(const Request& request, std::string_view query);

    Response session_for(const Account& account, int status);

    Store& store_;
    Project project_;
    ApiConfig config_;
    Log& log_;
    RateLimiter by_address_;
    RateLimiter by_account_;
    RateLimiter auth_by_address_;
    RateLimiter auth_by_account_;
    RateLimiter events_by_address_;
    // Unix seconds (of `clock`) of the next deletion of old usage events.
    std::atomic<std::int64_t> next_event_prune_{0};
    // Argon2 takes tens of megabytes a hash: no more hashes at once than there are cores.
    std::unique_ptr<std::counting_semaphore<>> hash_slots_;
    // Compared against when a name is unknown, so that a wrong name costs as long as a wrong
    // password and does not tell which names exist.
    std::string dummy_hash_;
};

// The event counts as a table for people: day, name, count.
std::string format_event_counts(const std::vector<EventCount>& counts);

} // namespace services
