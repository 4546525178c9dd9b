/*
 * Talks to the game service for the rest of the game: sign-in, achievements, leaderboards, score
 * reports and usage events. A call becomes a request on the worker and a handler in pending_;
 * pump() later takes the answers, runs their handlers, then the posted callbacks, and last lets
 * flush() send what the queue holds. Reports and events go through the persistent queue instead of
 * being sent directly, and settle() decides from each answer whether an entry leaves it or stays.
 * Both kinds share one retry wait, which a failed delivery lengthens and an answer from the
 * service clears. The session (token, expiry, name) is held in members and mirrored in the
 * settings, so it outlives a restart. Nothing moves unless pump() is called regularly.
 */
#include "services/ServiceClient.hpp"

#include "engine/log.hpp"
#include "services/http.hpp"
#include "services/report_queue.hpp"
#include "settings/keys.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

using nlohmann::json;
using services::ReportQueue;
using services::http::Response;

// At most this many events per batch, and a body well under the service's 16 KiB.
constexpr std::size_t kMaxBatchEvents = 100;
// Counted over the events' own text plus one byte each for the comma; the gap to 16 KiB leaves
// room for the enclosing object.
constexpr std::size_t kMaxBatchBytes = 12 * 1024;

// 128 random bits in hex: a report's idempotency key.
std::string NewKey() {
    std::array<unsigned char, 16> bytes{};
    std::random_device rd; // the system's entropy (getrandom, or the browser's crypto)
    // One draw per byte, of which only the low eight bits are used.
    for (auto& b : bytes)
        b = static_cast<unsigned char>(rd());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    key.reserve(32);
    for (unsigned char b : bytes) {
        // High digit first: the byte 0xA7 becomes "a7", so 16 bytes give exactly 32 characters.
        key += kHex[b >> 4];
        key += kHex[b & 15];
    }
    return key;
}

// An identifier as one path segment.
std::string Segment(std::string_view id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : id) {
        // These characters may stand in a path as they are. Everything else is escaped byte by
        // byte, so an identifier cannot add a slash or a query to the target: "a b/c" becomes
        // "a%20b%2Fc". The loop variable is unsigned because isalnum is undefined for negative
        // values.
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Dump(const json& j) {
    // Text that is not valid UTF-8 is sent with replacement characters, never refused.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The service's error code from an error body, else what the status alone tells.
std::string ErrorCode(const Response& r) {
    // Status 0 means that no answer came at all, so there is no body to look into.
    if (r.status == 0) return "unreachable";
    // With exceptions off, a body that is not JSON gives a discarded value, which is not an
    // object, and the status decides. A 503 with an HTML page gives "internal", a 404 without a
    // code gives "bad_request".
    const auto j = json::parse(r.body, nullptr, false);
    if (j.is_object() && j.contains("error") && j["error"].is_string())
        return j["error"].get<std::string>();
    if (r.status == 401) return "unauthorized";
    if (r.status == 409) return "conflict";
    if (r.status == 429) return "rate_limited";
    if (r.status >= 500) return "internal";
    return "bad_request";
}

bool Ok(const Response& r) {
    return r.status >= 200 && r.status < 300;
}

// Worth trying again later: nothing came, the service is overloaded or broken for the moment.
bool Transient(const Response& r) {
    // 401 is left out on purpose: waiting does not cure it, a new sign-in does, and settle()
    // handles it before asking here.
    return r.status == 0 || r.status == 408 || r.status == 429 || r.status >= 500;
}

// The English text goes to index 0, the German to index 1; a missing or mistyped one stays empty.
// The contains() checks are needed throughout these parsers, since operator[] on a const object
// must not be given an absent key.
std::array<std::string, 2> Texts(const json& j, const char* field) {
    std::array<std::string, 2> out;
    if (!j.contains(field) || !j[field].is_object()) return out;
    const auto& t = j[field];
    if (t.contains("en") && t["en"].is_string()) out[0] = t["en"].get<std::string>();
    if (t.contains("de") && t["de"].is_string()) out[1] = t["de"].get<std::string>();
    return out;
}

// Zero for a field that is absent or not a number, so one odd field does not cost the whole
// answer. A fraction read as an integer type is cut off: 2.7 gives 2.
template <class T> T Number(const json& j, const char* field) {
    if (!j.contains(field) || !j[field].is_number()) return T{};
    return j[field].get<T>();
}

std::optional<std::vector<AchievementView>> ParseAchievements(const std::string& body) {
    const auto j = json::parse(body, nullptr, false);
    // A body of the wrong shape gives nullopt, which callers can tell from an empty list, the
    // answer when there are no achievements.
    if (!j.is_object() || !j.contains("achievements") || !j["achievements"].is_array())
        return std::nullopt;
    std::vector<AchievementView> out;
    for (const auto& a : j["achievements"]) {
        // An entry without an id could not be matched to anything, so it is skipped and the others
        // are kept.
        if (!a.is_object() || !a.contains("id") || !a["id"].is_string()) continue;
        AchievementView v;
        v.id = a["id"].get<std::string>();
        v.incremental = a.contains("kind") && a["kind"] == "incremental";
        v.steps = Number<int>(a, "steps");
        v.current_steps = Number<int>(a, "current_steps");
        v.unlocked =
            a.contains("unlocked") && a["unlocked"].is_boolean() && a["unlocked"].get<bool>();
        v.name = Texts(a, "name");
        v.description = Texts(a, "description");
        out.push_back(std::move(v));
    }
    return out;
}

// The service's "me" object is read for rank and score only; the name shown with it is the one
// passed in, the signed-in account's.
std::optional<std::vector<LeaderboardView>> ParseLeaderboards(const std::string& body,
                                                              const std::string& me) {
    const auto j = json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("leaderboards") || !j["leaderboards"].is_array())
        return std::nullopt;
    std::vector<LeaderboardView> out;
    for (const auto& b : j["leaderboards"]) {
        if (!b.is_object() || !b.contains("id") || !b["id"].is_string()) continue;
        LeaderboardView v;
        v.id = b["id"].get<std::string>();
        v.name = Texts(b, "name");
        if (b.contains("top") && b["top"].is_array())
            for (const auto& e : b["top"]) {
                // Unlike a board without an id, a row without a name is kept, with the name empty.
                if (!e.is_object()) continue;
                LeaderboardEntry entry;
                entry.rank = Number<int>(e, "rank");
                if (e.contains("name") && e["name"].is_string())
                    entry.name = e["name"].get<std::string>();
                entry.score = Number<std::int64_t>(e, "score");
                v.top.push_back(std::move(entry));
            }
        if (b.contains("me") && b["me"].is_object())
            v.me = LeaderboardEntry{Number<int>(b["me"], "rank"), me,
                                    Number<std::int64_t>(b["me"], "score")};
        out.push_back(std::move(v));
    }
    return out;
}

// Text that is empty, not a number or too large leaves 0. For the stored expiry that means a
// session long over, so a damaged setting reads as signed out.
std::int64_t ParseInt(const std::string& text) {
    std::int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// Android must be tested before the fallback, because it is a Linux too. Whatever matches no
// branch reports "linux".
const char* ThisPlatform() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "macos";
#elif defined(__ANDROID__)
    return "android";
#else
    return "linux";
#endif
}

// An explicit file wins; otherwise the queue sits beside the settings. Settings without a file
// give an empty path, and with it a queue held in memory.
std::filesystem::path QueueFile(const engine::SettingsStore& store, const ServiceOptions& o) {
    if (!o.queue_file.empty()) return o.queue_file;
    if (store.path().empty()) return {};
    return store.path().parent_path() / "services_queue.db";
}

} // namespace

// The initialisers depend on the order in which the members are declared: address_ and queue_ read
// options_ and store_, so those must stay declared before them. Without a usable address the
// object still works: worker_ stays null, reports are queued, and requests are answered as
// unreachable.
ServiceClient::ServiceClient(engine::SettingsStore& store, const engine::Clock& clock,
                             engine::Log* log, ServiceOptions options)
    : store_(store), clock_(clock), log_(log), options_(std::move(options)),
      address_(options_.address),
      queue_(std::make_unique<services::ReportQueue>(QueueFile(store, options_), log)),
      analytics_(*this) {
    if (auto address = services::http::parse_address(address_))
        worker_ = std::make_unique<services::http::Worker>(
            std::move(*address), services::http::WorkerOptions{options_.timeout, options_.ca_file});
    else if (log_)
        log_->warning("the game service's address {} is not http:// or https://: nothing is sent",
                      address_);
    // The session is taken up as stored, even when it has expired; IsSignedIn() compares the
    // expiry at each call.
    token_ = settings::read(store_, settings::keys::ServicesToken);
    expires_ = ParseInt(settings::read(store_, settings::keys::ServicesTokenExpires));
    user_name_ = settings::read(store_, settings::keys::ServicesUserName);
    backoff_ms_ = options_.first_retry_ms;
}

// Defined here because the header only forward-declares the queue and the worker, and unique_ptr
// needs the complete types to destroy them.
ServiceClient::~ServiceClient() = default;

// Wall-clock seconds, for expiry and event times. Retry waits use clock_ instead, the game's own
// clock in milliseconds; the two must not be mixed.
std::int64_t ServiceClient::unix_now() const {
    if (options_.unix_now) return options_.unix_now();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void ServiceClient::Activate() {
    if (debug_ && log_)
        log_->info("game services: {} at {}", IsSignedIn() ? "signed in" : "not signed in",
                   address_);
}

bool ServiceClient::IsSignedIn() const {
    // The expiry is exclusive: with expires_ at 1000 the session holds at 999 and is over at 1000.
    return !token_.empty() && unix_now() < expires_;
}

std::string ServiceClient::UserName() const {
    return IsSignedIn() ? user_name_ : std::string();
}

void ServiceClient::request(std::string method, std::string target, std::string body,
                            bool with_token, Handler handler) {
    // Only the method and the target are logged, because the body may carry a password.
    if (debug_ && log_) log_->info("game services: {} {}", method, target);
    if (!worker_) {
        // The failure is posted, not handed over at once, so a handler never runs inside the call
        // that made the request. Status 0 sends it down the same path as a service that cannot be
        // reached.
        post([handler = std::move(handler)] {
            Response r;
            r.error = "no usable address";
            handler(r);
        });
        return;
    }
    services::http::Request req{std::move(method), std::move(target), std::move(body),
                                with_token ? token_ : std::string()};
    const auto id = worker_->send(std::move(req));
    // Storing the handler after sending loses no answer: answers are taken only in pump(), on this
    // same thread.
    pending_.emplace(id, std::move(handler));
}

std::size_t ServiceClient::pump() {
    std::size_t n = 0;
    if (worker_)
        for (auto& [id, response] : worker_->take()) {
            auto it = pending_.find(id);
            if (it == pending_.end()) continue;
            // The handler is taken out and its entry erased before it runs, so that it runs once
            // and may itself start new requests.
            auto handler = std::move(it->second);
            pending_.erase(it);
            if (debug_ && log_)
                log_->info("game services: answer {}{}", response.status,
                           response.status ? "" : " (" + response.error + ")");
            handler(response);
            ++n;
        }
    // What the completions post is delivered by the next pump, in order.
    std::deque<std::function<void()>> now;
    // The swap also lets a callback call post() without changing the deque being walked.
    now.swap(local_);
    for (auto& fn : now) {
        fn();
        ++n;
    }
    // Last, so that it sees what the handlers changed: a session just gained, or a report just
    // settled, lets the next report go out in this same pump.
    flush();
    return n;
}

bool ServiceClient::busy() const {
    return !local_.empty() || (worker_ && worker_->in_flight() > 0);
}

bool ServiceClient::wait(std::chrono::milliseconds timeout) {
    // A posted callback is ready already, so there is nothing to wait for on the worker.
    if (!local_.empty()) return true;
    return worker_ && worker_->wait(timeout);
}

std::size_t ServiceClient::queued_reports() const {
    return queue_->size(ReportQueue::Kind::Report);
}

std::size_t ServiceClient::queued_events() const {
    return queue_->size(ReportQueue::Kind::Event);
}

std::optional<std::int64_t> ServiceClient::retry_at() const {
    // A time that has passed counts as no wait, although retry_at_ keeps its old value until the
    // service answers.
    if (retry_at_ > clock_.now_ms()) return retry_at_;
    return std::nullopt;
}

// Sessions.

void ServiceClient::keep_session(const std::string& body) {
    const auto j = json::parse(body, nullptr, false);
    // Without a token in the answer nothing is changed, neither in memory nor in the settings.
    if (!j.is_object() || !j.contains("token") || !j["token"].is_string()) return;
    token_ = j["token"].get<std::string>();
    expires_ = Number<std::int64_t>(j, "expires");
    if (j.contains("name") && j["name"].is_string()) user_name_ = j["name"].get<std::string>();
    settings::write(store_, settings::keys::ServicesToken, token_);
    settings::write(store_, settings::keys::ServicesTokenExpires, std::to_string(expires_));
    settings::write(store_, settings::keys::ServicesUserName, user_name_);
    // A new session may send what waited for one, at once.
    retry_at_ = 0;
}

void ServiceClient::forget_session() {
    // Spares three settings writes when there is no session; this is called often with none, as by
    // SignIn().
    if (token_.empty() && user_name_.empty()) return;
    token_.clear();
    expires_ = 0;
    user_name_.clear();
    settings::write(store_, settings::keys::ServicesToken, "");
    settings::write(store_, settings::keys::ServicesTokenExpires, "0");
    settings::write(store_, settings::keys::ServicesUserName, "");
}

void ServiceClient::SignOut() {
    // The service voids the token at once; when it cannot be reached, the token just expires.
    if (IsSignedIn()) request("DELETE", "/v1/sessions", {}, true, [](const Response&) {});
    // Must come after the request, which copies the token into itself; the other way round the
    // service would be asked without one.
    forget_session();
}

void ServiceClient::SignIn(Completion done) {
    if (!done) done = IgnoreResult;
    if (!IsSignedIn()) {
        // Clears what an expired session left in the settings. The result is still posted, so done
        // comes from pump() here as well.
        forget_session();
        post([done = std::move(done)] { done(false); });
        return;
    }
    request("GET", "/v1/me", {}, true, [this, done = std::move(done)](const Response& r) {
        if (Ok(r)) {
            // Even a refusal proves that the service can be reached, so the retry wait ends on it
            // too.
            service_answered();
            const auto j = json::parse(r.body, nullptr, false);
            if (j.is_object() && j.contains("name") && j["name"].is_string() &&
                j["name"].get<std::string>() != user_name_) {
                user_name_ = j["name"].get<std::string>();
                settings::write(store_, settings::keys::ServicesUserName, user_name_);
            }
            done(true);
        } else if (r.status == 401) {
            service_answered();
            forget_session();
            done(false);
        } else {
            // The session is not refused, only not confirmed: it holds until the service says.
            done(IsSignedIn());
        }
    });
}

// Signing up and signing in differ only in the target. No token is sent, since the name and
// password are the proof here.
void ServiceClient::account_request(std::string target, std::string name, std::string password,
                                    AccountDone done) {
    if (!done) done = [](bool, std::string) {};
    json body{{"name", std::move(name)}, {"password", std::move(password)}};
    request("POST", std::move(target), Dump(body), false,
            [this, done = std::move(done)](const Response& r) {
                if (Ok(r)) {
                    service_answered();
                    keep_session(r.body);
                    // A success status alone is not enough. If the answer lacks "expires", the
                    // expiry becomes 0, no session holds, and the caller gets "internal".
                    if (IsSignedIn()) return done(true, "");
                    return done(false, "internal");
                }
                if (r.status != 0) service_answered();
                done(false, ErrorCode(r));
            });
}

void ServiceClient::CreateAccount(std::string name, std::string password, AccountDone done) {
    account_request("/v1/accounts", std::move(name), std::move(password), std::move(done));
}

void ServiceClient::SignInWith(std::string name, std::string password, AccountDone done) {
    account_request("/v1/sessions", std::move(name), std::move(password), std::move(done));
}

// The screens.

void ServiceClient::ShowAchievements() {
    if (OnShowScreen) OnShowScreen(ServicesScreen::Achievements);
}

void ServiceClient::ShowLeaderboards() {
    // Unlike ShowAchievements(), which does nothing without a screen handler, this one throws, so
    // callers must be ready for it.
    if (!OnShowScreen) throw std::runtime_error("the game service's screens are not available");
    OnShowScreen(ServicesScreen::Leaderboards);
}

void ServiceClient::LoadAchievements(AchievementsDone done) {
    // With no one to receive the list there is no reason to ask for it.
    if (!done) return;
    if (!IsSignedIn()) return post([done = std::move(done)] { done(std::nullopt); });
    request("GET", "/v1/achievements", {}, true, [this, done = std::move(done)](const Response& r) {
        // Before done runs, so that a callback asking IsSignedIn() already sees the session gone.
        if (r.status == 401) forget_session();
        if (r.status != 0) service_answered();
        done(Ok(r) ? ParseAchievements(r.body) : std::nullopt);
    });
}

void ServiceClient::LoadLeaderboards(LeaderboardsDone done) {
    if (!done) return;
    if (!IsSignedIn()) return post([done = std::move(done)] { done(std::nullopt); });
    request("GET", "/v1/leaderboards", {}, true, [this, done = std::move(done)](const Response& r) {
        if (r.status == 401) forget_session();
        if (r.status != 0) service_answered();
        done(Ok(r) ? ParseLeaderboards(r.body, user_name_) : std::nullopt);
    });
}

// Reports.

void ServiceClient::queue_report(std::string target, std::string body, Completion done) {
    const auto seq = queue_->push(ReportQueue::Kind::Report, target, body);
    // Sequence 0 means the queue did not take the entry. It will never be sent, so the caller is
    // told false.
    if (seq == 0) {
        if (done) post([done = std::move(done)] { done(false); });
        return;
    }
    // Callbacks live in memory only, under the entry's number. A report left in the queue file by
    // an earlier run is still sent, but has no callback to call.
    if (done) report_done_.emplace(seq, std::move(done));
}

void ServiceClient::IncrementAchievement(std::string_view id, int steps, Completion done) {
    // Steps outside 1 to 1000 are brought to the nearer end: 0 becomes 1, 5000 becomes 1000. The
    // key is made here, once, and stored in the body, so each resend carries the same one.
    json body{{"steps", std::clamp(steps, 1, 1000)}, {"key", NewKey()}};
    queue_report("/v1/achievements/" + Segment(id) + "/increment", Dump(body), std::move(done));
}

void ServiceClient::ReportProgress(std::string_view id, double percent, Completion done) {
    // NaN would pass through clamp unchanged, and JSON has no way to write it or infinity. Finite
    // values are then held to 0 to 100, so 130 is sent as 100.
    if (!std::isfinite(percent)) percent = 0;
    json body{{"percent", std::clamp(percent, 0.0, 100.0)}, {"key", NewKey()}};
    queue_report("/v1/achievements/" + Segment(id) + "/progress", Dump(body), std::move(done));
}

void ServiceClient::ReportScore(std::int64_t score, std::string_view leaderboard, Completion done) {
    json body{{"score", score}, {"key", NewKey()}};
    queue_report("/v1/leaderboards/" + Segment(leaderboard) + "/scores", Dump(body),
                 std::move(done));
}

// Translates an answer into the fate of the queue entry and updates the session and the retry wait
// on the way. The order of the tests matters: 401 has to be caught before the last branch, which
// would otherwise count it as a final refusal and lose the report.
ServiceClient::Delivery ServiceClient::settle(const Response& r) {
    if (Ok(r)) {
        service_answered();
        return Delivery::Delivered;
    }
    if (r.status == 401) {
        // The session ended at the service: reports wait for the next sign-in, events go on
        // without it.
        service_answered();
        forget_session();
        return Delivery::Waits;
    }
    if (Transient(r)) {
        delivery_failed(r.status ? "the service answered " + std::to_string(r.status) : r.error);
        return Delivery::Waits;
    }
    service_answered();
    return Delivery::Refused;
}

void ServiceClient::service_answered() {
    backoff_ms_ = options_.first_retry_ms;
    retry_at_ = 0;
    warned_unreachable_ = false;
}

void ServiceClient::delivery_failed(std::string_view what) {
    // The current wait is used first and doubled afterwards. With the default options the waits
    // are 1, 2, 4, 8, 16 and 32 seconds, then 60 each time, since 64 is over the limit.
    retry_at_ = clock_.now_ms() + backoff_ms_;
    backoff_ms_ = std::min(backoff_ms_ * 2, options_.max_retry_ms);
    // Playing without the service is normal: said once per stretch, not as a warning.
    if (log_ && !warned_unreachable_) {
        log_->info("game services: {}; reports wait in the queue", what);
        warned_unreachable_ = true;
    }
}

void ServiceClient::flush() {
    // One wait covers both kinds, as they go to the same service.
    if (clock_.now_ms() < retry_at_) return;
    // At most one report is under way, which keeps reports in the order they were made. Events
    // need the player's collection setting but no session.
    if (!sending_report_ && IsSignedIn()) send_next_report();
    if (!sending_events_ && analytics_.collection()) send_next_events();
}

void ServiceClient::send_next_report() {
    auto front = queue_->front(ReportQueue::Kind::Report, 1);
    if (front.empty()) return;
    // Only the number is kept for later; the entry stays in the queue while its request is under
    // way, so quitting now does not lose it.
    const auto seq = front[0].seq;
    sending_report_ = true;
    request("POST", front[0].target, front[0].body, true, [this, seq](const Response& r) {
        // Cleared whatever the answer was, else no further report would ever be sent.
        sending_report_ = false;
        auto finish = [this, seq](bool success) {
            // The entry is gone before done is called, so a callback that asks queued_reports()
            // gets the new count.
            queue_->remove({seq});
            auto it = report_done_.find(seq);
            if (it == report_done_.end()) return;
            auto done = std::move(it->second);
            report_done_.erase(it);
            done(success);
        };
        switch (settle(r)) {
        case Delivery::Delivered:
            finish(true);
            break;
        case Delivery::Refused:
            // The service will never take this one; keeping it would hold up the rest.
            if (log_) log_->warning("game services: a report was refused ({})", ErrorCode(r));
            finish(false);
            break;
        case Delivery::Waits:
            // The entry stays at the front, and a later flush() sends the same body again.
            break;
        }
    });
}

void ServiceClient::send_next_events() {
    auto entries = queue_->front(ReportQueue::Kind::Event, kMaxBatchEvents);
    if (entries.empty()) return;
    json events = json::array();
    std::vector<std::int64_t> seqs;
    std::size_t bytes = 0;
    std::optional<json> device;
    // Device details are added at sending time, not when the event happened, so they follow the
    // setting as it is now, also for events queued earlier.
    if (analytics_.device_statistics()) {
        DeviceInfo d = options_.device ? options_.device() : DeviceInfo{};
        if (d.platform.empty()) d.platform = ThisPlatform();
        device = json{{"platform", d.platform}, {"screen", d.screen}, {"language", d.language}};
    }
    for (const auto& e : entries) {
        auto event = json::parse(e.body, nullptr, false);
        if (!event.is_object()) {
            // A damaged entry goes; it could never be sent.
            queue_->remove({e.seq});
            continue;
        }
        if (device) event["device"] = *device;
        std::string text = Dump(event);
        // What does not fit stays queued for the next batch: with 12000 bytes gathered, an event
        // of 300 would pass 12288 and ends the loop. The first event is let through whatever its
        // size, because otherwise a single large one would block the queue for good.
        if (!seqs.empty() && bytes + text.size() > kMaxBatchBytes) break;
        bytes += text.size() + 1;
        events.push_back(std::move(event));
        seqs.push_back(e.seq);
    }
    // This happens when each entry read was damaged; they are removed by now, and the next flush()
    // looks at those behind them.
    if (seqs.empty()) return;
    sending_events_ = true;
    // Events are sent with the token if there is a session and without one otherwise.
    request("POST", "/v1/events", Dump(json{{"events", std::move(events)}}), IsSignedIn(),
            [this, seqs](const Response& r) {
                sending_events_ = false;
                switch (settle(r)) {
                case Delivery::Delivered:
                    queue_->remove(seqs);
                    break;
                case Delivery::Refused:
                    if (log_)
                        log_->warning("game services: {} usage events were refused ({})",
                                      seqs.size(), ErrorCode(r));
                    queue_->remove(seqs);
                    break;
                case Delivery::Waits:
                    break;
                }
            });
}

// Usage events.

void ServiceAnalytics::CustomEvent(std::string_view name, const Values& values) {
    if (!collection_) return;
    json event{{"name", std::string(name)},
               {"time", client_.unix_now()},
               {"values", json::object()},
               {"key", NewKey()}};
    for (const auto& [key, value] : values)
        event["values"][key] = value;
    auto& queue = *client_.queue_;
    queue.push(ReportQueue::Kind::Event, {}, Dump(event));
    // The bound is kept at each new event: the 1001st pushes out the oldest.
    if (queue.size(ReportQueue::Kind::Event) > ServiceClient::kMaxQueuedEvents)
        queue.trim(ReportQueue::Kind::Event, ServiceClient::kMaxQueuedEvents);
}

void ServiceAnalytics::SetCollection(bool on) {
    collection_ = on;
    if (on) {
        // Events in the older settings log join the queue here, so they go out with the next
        // batches.
        TakeOverStoredEvents();
        return;
    }
    if (settings::read(client_.store_, settings::keys::A) != 1) {
        client_.queue_->clear(ReportQueue::Kind::Event);
        // The older log must be emptied along with the queue, or its events would come back when
        // collection is next switched on.
        settings::write(client_.store_, settings::keys::AnalyticsEvents, "");
    }
}

void ServiceAnalytics::TakeOverStoredEvents() {
    auto& store = client_.store_;
    const std::string log = settings::read(store, settings::keys::AnalyticsEvents);
    if (log.empty()) return;
    std::istringstream in(log);
    // One JSON object per line; a line that cannot be read or has no name is passed over without
    // stopping the rest.
    for (std::string line; std::getline(in, line);) {
        const auto old = json::parse(line, nullptr, false);
        if (!old.is_object() || !old.contains("name") || !old["name"].is_string()) continue;
        json event{{"name", old["name"]},
                   {"time", Number<std::int64_t>(old, "time") / 1000},
                   {"values", old.contains("values") && old["values"].is_object() ? old["values"]
                                                                                  : json::object()},
                   {"key", NewKey()}};
        client_.queue_->push(ReportQueue::Kind::Event, {}, Dump(event));
    }
    // Each takeover gives fresh keys, so lines left here would be counted a second time the next
    // time collection is switched on.
    settings::write(store, settings::keys::AnalyticsEvents, "");
}
