/*
 * Turns one Request into one Response for the game service. handle() first prunes old usage events
 * when that is due, then route() applies the limit per address, splits the path and picks a
 * handler. A handler checks what it needs of session, body, fields and limits, works on the Store
 * and builds the JSON answer; to refuse, it throws a Refused, which handle() turns into an error
 * answer. Requests may run side by side: they share the store, the rate limiters, the time of the
 * next pruning and the slots that bound password hashing.
 */
#include "services_server/api.hpp"

#include "services_server/names.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace services {

using nlohmann::json;

namespace {

constexpr int max_json_depth = 16;
constexpr std::size_t max_events = 100;
constexpr std::size_t max_key = 64;
// How many entries of each leaderboard are listed; the player's own place is sent apart from them,
// as "me".
constexpr int top_entries = 10;
constexpr std::int64_t day_seconds = 86400;
// Old usage events go in transactions of at most this many, so that others get the store between.
constexpr int prune_batch = 5000;
constexpr std::array<std::string_view, 6> event_names = {"StartGame",   "ResumGame", "ZwanzigGames",
                                                         "FünzigGames", "EndGame",   "BugFeedback"};

// A request refused: the status, a code for programs and a message for people.
struct Refused {
    int status;
    std::string code;
    std::string message;
    double retry_after = 0; // seconds, for 429
};

Refused bad_request(std::string message) {
    return {400, "bad_request", std::move(message)};
}
Refused unauthorized(std::string message) {
    return {401, "unauthorized", std::move(message)};
}
Refused not_found(std::string message) {
    return {404, "not_found", std::move(message)};
}

// Texts from a request (an unknown id in a path) may be broken UTF-8: replaced, not thrown.
std::string dump(const json& j) {
    // -1 writes it on one line without indentation, and false keeps letters such as "ü" as UTF-8
    // instead of escaping them.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

Response error_response(const Refused& r) {
    // The last field is retry_after; handle() fills it in for a 429.
    return {r.status, dump({{"error", r.code}, {"message", r.message}}), 0};
}

Response ok(const json& body, int status = 200) {
    return {status, dump(body), 0};
}

// Nesting deeper than any body of ours is refused before parsing.
bool too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > max_json_depth) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

// Returns a JSON object or throws a Refused. The size is checked first, which bounds the work of
// the two passes that follow.
json parse_object(const std::string& body) {
    if (body.size() > max_body_bytes)
        throw Refused{413, "too_large", "the body is larger than 16 KiB"};
    if (too_deep(body)) throw bad_request("the body is nested too deeply");
    // The parser keeps the last of a key given twice, where another reader of the same body
    // (a proxy, a log) may take the first: such a body is refused instead.
    std::vector<std::set<std::string>> keys; // of each object being read
    std::optional<std::string> twice;
    // Keeps one set of keys for each object now open, innermost last. {"a":{"k":1},"b":{"k":2}}
    // passes, because each "k" falls into a set of its own; {"k":1,"k":2} is refused.
    const json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            keys.pop_back();
        } else if (event == json::parse_event_t::key && !keys.empty()) {
            auto key = parsed.get<std::string>();
            if (!keys.back().insert(key).second && !twice) twice = std::move(key);
        }
        // True keeps the value; a repeated key is only noted here and refused after the parse.
        return true;
    };
    // false asks for a discarded value instead of an exception on a syntax error, so that the
    // client gets a 400 and not the 500 of an unexpected exception.
    auto j = json::parse(body, check, false);
    if (j.is_discarded()) throw bad_request("the body is not valid JSON");
    if (twice) throw bad_request("the body holds the key " + dump(json(*twice)) + " twice");
    if (!j.is_object()) throw bad_request("the body must be a JSON object");
    return j;
}

// The reference points into `j`, so the parsed body must outlive its use; the handlers keep it in
// a local variable for that.
const std::string& string_field(const json& j, const char* name) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_string())
        throw bad_request(fmt::format("\"{}\" must be a text", name));
    return it->get_ref<const std::string&>();
}

// Numbers with a fraction or exponent, such as 5.0, are refused, as they are not parsed as
// integers. The parser holds non-negative integers as unsigned, so 9223372036854775808 would turn
// negative in the conversion below; the check against INT64_MAX refuses it.
std::int64_t integer_field(const json& j, const char* name) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_number_integer() ||
        (it->is_number_unsigned() &&
         it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
        throw bad_request(fmt::format("\"{}\" must be a whole number", name));
    return it->get<std::int64_t>();
}

// The key a client gives a report so that the same report sent twice can be recognised. The ranges
// are spelled out, so the locale has no say in what counts as a letter.
const std::string& key_field(const json& j) {
    const auto& key = string_field(j, "key");
    const bool ok =
        !key.empty() && key.size() <= max_key && std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '-' || c == '_';
        });
    if (!ok) throw bad_request("\"key\" must be 1 to 64 letters, digits, '-' or '_'");
    return key;
}

json texts(const Texts& t) {
    return {{"en", t.en}, {"de", t.de}};
}

json achievement_json(const AchievementDef& def, const AchievementState& st) {
    return {{"id", def.id},
            {"current_steps", st.current_steps},
            {"steps", def.steps},
            {"unlocked", st.unlocked}};
}

// Empty parts are dropped, so "/v1/me", "//v1/me" and "/v1/me/" all give "v1" and "me". The parts
// are views into the path and live no longer than it does.
std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        if (path.front() == '/') {
            path.remove_prefix(1);
            continue;
        }
        const auto slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash);
    }
    return parts;
}

// A query's value for `name`, or nothing; values are taken as they are (ours are numbers).
std::optional<std::string_view> query_value(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name)
            return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// The token of an Authorization header as a view into it, or nothing for another scheme. The
// scheme's case does not matter: "bearer abc" gives "abc".
std::optional<std::string_view> bearer(std::string_view header) {
    constexpr std::string_view prefix = "Bearer ";
    if (header.size() <= prefix.size()) return std::nullopt;
    // tolower() is undefined for negative values, which bytes above 127 are where char is signed;
    // hence the casts.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(header[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return std::nullopt;
    header.remove_prefix(prefix.size());
    while (!header.empty() && header.front() == ' ')
        header.remove_prefix(1);
    while (!header.empty() && header.back() == ' ')
        header.remove_suffix(1);
    return header;
}

// Only 64 lower-case hex digits can be a token; anything else is refused before it is hashed and
// looked up.
bool is_token(std::string_view t) {
    return t.size() == 64 && std::all_of(t.begin(), t.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

// Keeps references to the store and the log, which must outlive it. The limiters read config_ and
// not the parameter, which has been moved from, so config_ must be declared before them. Limits
// given per minute become rates per second: 30 a minute is 0.5 a second with a burst of 30. The
// burst for events is at least 100, so that one full list can pass. hardware_concurrency() may
// return 0, hence at least one hashing slot.
Api::Api(Store& store, Project project, ApiConfig config, Log& log)
    : store_(store), project_(std::move(project)), config_(std::move(config)), log_(log),
      by_address_(config_.address_rate, config_.address_burst),
      by_account_(config_.account_rate, config_.account_burst),
      auth_by_address_(config_.auth_per_minute / 60.0, config_.auth_per_minute),
      auth_by_account_(config_.account_auth_per_minute / 60.0, config_.account_auth_per_minute),
      events_by_address_(config_.events_per_minute / 60.0,
                         std::max(config_.events_burst, static_cast<double>(max_events))),
      hash_slots_(std::make_unique<std::counting_semaphore<>>(
          std::max<std::ptrdiff_t>(1, std::thread::hardware_concurrency()))) {
    init_crypto();
    // The hash of a random token nobody is told; sign_in() checks against it when there is no
    // account. It uses the same limits as real hashes, so that the check costs about as much.
    dummy_hash_ = hash_password(new_token(), config_.hash_limits);
}

// Unix time in seconds, for session expiry and event days. The limiters have a clock of their own,
// and the configuration can replace either one.
std::int64_t Api::now() const {
    if (config_.clock) return config_.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

RateLimiter::Clock::time_point Api::limits_now() const {
    if (config_.limits_clock) return config_.limits_clock();
    return RateLimiter::Clock::now();
}

void Api::prune_events() {
    const auto at = now();
    // Set before the work, even when pruning is switched off, so that the next look comes a day
    // later.
    next_event_prune_ = at + day_seconds;
    if (config_.keep_events_days <= 0) return;
    const auto before = at - std::int64_t{config_.keep_events_days} * day_seconds;
    std::int64_t deleted = 0;
    for (;;) {
        const int n = store_.delete_events_before(before, prune_batch);
        deleted += n;
        // A batch that is not full was the last. 12000 old events go in three calls: 5000, 5000
        // and 2000.
        if (n < prune_batch) break;
    }
    if (deleted > 0)
        log_.info("{} usage events older than {} days deleted", deleted, config_.keep_events_days);
}

void Api::prune_events_when_due() {
    const auto at = now();
    auto due = next_event_prune_.load();
    // One request prunes; those beside it go on.
    if (at < due || !next_event_prune_.compare_exchange_strong(due, at + day_seconds)) return;
    try {
        prune_events();
    } catch (const std::exception& e) {
        // Tried again with the first request of the next day; this one goes on.
        log_.error("deleting old usage events: {}", e.what());
    }
}

Response Api::handle(const Request& request) {
    prune_events_when_due();
    Response out;
    try {
        out = route(request);
    } catch (const Refused& r) {
        out = error_response(r);
        // Whole seconds, at least one: a wait of 3.2 becomes 4, and a refusal that gives no wait
        // becomes 1.
        if (r.status == 429) out.retry_after = std::max(1.0, std::ceil(r.retry_after));
    } catch (const StoreError& e) {
        // The cause goes to the log alone; the client gets a fixed text.
        log_.error("store: {}", e.what());
        out = error_response({500, "internal", "the service cannot reach its store"});
    } catch (const std::exception& e) {
        log_.error("{} {}: {}", request.method, request.target.substr(0, request.target.find('?')),
                   e.what());
        out = error_response({500, "internal", "the service failed"});
    }
    // The path only: no query, header or body reaches the log, so no token or password does.
    log_.debug("{} {} {} from {}", request.method,
               request.target.substr(0, request.target.find('?')), out.status, request.peer);
    return out;
}

// The address limit comes before everything else, so unknown paths and bad tokens count against it
// too. A known path with the wrong method gives 405; any other path, one of three parts included,
// falls through to the 404 at the end.
Response Api::route(const Request& request) {
    if (!by_address_.allow(request.peer, limits_now()))
        throw Refused{429, "rate_limited", "too many requests from this address",
                      by_address_.wait(request.peer, limits_now())};
    const std::string_view target = request.target;
    const auto q = target.find('?');
    const auto path = target.substr(0, q);
    const auto query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    const auto parts = split_path(path);
    const auto& m = request.method;
    const bool get = m == "GET";
    const bool post = m == "POST";
    const auto wrong_method = [&] {
        return Refused{405, "method_not_allowed", "this address does not take " + m};
    };
    if (parts.size() < 2 || parts[0] != "v1") throw not_found("no such address");
    const auto& what = parts[1];
    if (parts.size() == 2) {
        if (what == "health") return get ? health() : throw wrong_method();
        if (what == "project") return get ? project_json() : throw wrong_method();
        if (what == "accounts") return post ? create_account(request) : throw wrong_method();
        if (what == "sessions") {
            if (post) return sign_in(request);
            if (m == "DELETE") return sign_out(request);
            throw wrong_method();
        }
        if (what == "me") return get ? me(request) : throw wrong_method();
        if (what == "achievements") return get ? achievements(request) : throw wrong_method();
        if (what == "leaderboards") return get ? leaderboards(request) : throw wrong_method();
        if (what == "events") return post ? events(request) : throw wrong_method();
        if (what == "report") return get ? report(request, query) : throw wrong_method();
    }
    if (parts.size() == 4) {
        const std::string id(parts[2]);
        if (what == "achievements" && (parts[3] == "increment" || parts[3] == "progress"))
            return post ? achievement_report(request, id, parts[3] == "increment")
                        : throw wrong_method();
        if (what == "leaderboards" && parts[3] == "scores")
            return post ? score(request, id) : throw wrong_method();
    }
    throw not_found("no such address");
}

// The id of the account behind the request's token; it throws a 401 when the token is absent,
// malformed, unknown or expired. The store is asked by the token's hash, as session_for() files
// it.
std::int64_t Api::signed_in(const Request& request) {
    const auto token = bearer(request.authorization);
    if (!token) throw unauthorized("sign in first: this needs a token");
    if (!is_token(*token)) throw unauthorized("the token is not valid");
    const auto account = store_.session_account(token_hash(*token), now());
    if (!account) throw unauthorized("the token is not valid or has expired");
    return *account;
}

bool Api::report_allowed(std::int64_t account) {
    return by_account_.allow(std::to_string(account), limits_now());
}

Response Api::health() {
    return ok({{"ok", true}});
}

Response Api::project_json() {
    // An explicit array, so that a project without achievements gives [] and not null.
    json a = json::array();
    for (const auto& d : project_.achievements)
        a.push_back({{"id", d.id},
                     {"kind", d.incremental ? "incremental" : "oneshot"},
                     {"steps", d.steps},
                     {"max_increment", d.max_increment},
                     {"name", texts(d.name)},
                     {"description", texts(d.description)}});
    json l = json::array();
    for (const auto& d : project_.leaderboards)
        l.push_back({{"id", d.id}, {"max_score", d.max_score}, {"name", texts(d.name)}});
    return ok({{"achievements", a}, {"leaderboards", l}});
}

// Opens a session for a new or returning account. The store gets only the token's hash, so this
// answer is the one place the token itself appears.
Response Api::session_for(const Account& account, int status) {
    const auto token = new_token();
    const auto expires = now() + config_.token_lifetime;
    store_.add_session(account.id, token_hash(token), expires);
    return ok({{"token", token}, {"expires", expires}, {"name", account.name}}, status);
}

// Signs the new account in at once. The costly hash comes after the cheap checks, so a malformed
// or taken name does not pay for it.
Response Api::create_account(const Request& request) {
    if (!auth_by_address_.allow(request.peer, limits_now()))
        throw Refused{429, "rate_limited", "too many sign-ins from this address; wait a minute",
                      auth_by_address_.wait(request.peer, limits_now())};
    const auto body = parse_object(request.body);
    const auto& name = string_field(body, "name");
    const auto& password = string_field(body, "password");
    if (auto problem = name_problem(name)) throw bad_request(*problem);
    if (auto problem = password_problem(password)) throw bad_request(*problem);
    const auto taken = [] {
        return Refused{409, "conflict", "this name, or one that looks like it, is taken"};
    };
    // Before the costly hash; the store refuses a name taken meanwhile all the same.
    if (store_.name_taken(name)) throw taken();
    std::string hash;
    {
        // Hashing is costly, so no more run at once than there are slots; further requests wait
        // here. Release is built after acquire() and gives the slot back even if hashing throws.
        // The block ends before the store is written to, so no slot is held during that.
        hash_slots_->acquire();
        struct Release {
            std::counting_semaphore<>& s;
            ~Release() { s.release(); }
        } release{*hash_slots_};
        hash = hash_password(password, config_.hash_limits);
    }
    const auto account = store_.create_account(name, hash);
    // Nothing comes back when another request took the name between the check above and this call.
    if (!account) throw taken();
    log_.info("account {} created", account->id);
    return session_for(*account, 201);
}

// Unknown name, unusable name and wrong password all end in the same 401, so the answer does not
// tell which it was. Tries are limited by address and also by name, which slows guessing at one
// account from many addresses.
Response Api::sign_in(const Request& request) {
    if (!auth_by_address_.allow(request.peer, limits_now()))
        throw Refused{429, "rate_limited", "too many sign-ins from this address; wait a minute",
                      auth_by_address_.wait(request.peer, limits_now())};
    const auto body = parse_object(request.body);
    const auto& name = string_field(body, "name");
    const auto& password = string_field(body, "password");
    const bool usable_name = !name_problem(name);
    // Every name that could be one is counted, known or not, so that the limit does not tell
    // which names exist.
    if (usable_name) {
        // Counted by the folded key, so "Jörg" and "JÖRG" share one limit.
        const auto key = name_key(name);
        if (!auth_by_account_.allow(key, limits_now()))
            throw Refused{429, "rate_limited", "too many sign-ins with this name; wait a minute",
                          auth_by_account_.wait(key, limits_now())};
    }
    std::optional<Account> account;
    if (usable_name && !password_problem(password)) account = store_.find_account(name);
    bool right = false;
    {
        hash_slots_->acquire();
        struct Release {
            std::counting_semaphore<>& s;
            ~Release() { s.release(); }
        } release{*hash_slots_};
        // Runs without an account too, against the dummy hash, so that a quick refusal does not
        // give away that a name is unknown. `right` alone is therefore no proof; the account must
        // exist as well.
        right = verify_password(account ? account->password_hash : dummy_hash_, password);
    }
    if (!account || !right) throw unauthorized("the name or the password is wrong");
    return session_for(*account, 200);
}

Response Api::sign_out(const Request& request) {
    signed_in(request);
    // signed_in() has thrown unless a bearer token is there, so the optional can be read without a
    // check.
    store_.end_session(token_hash(*bearer(request.authorization)));
    return ok({{"ok", true}});
}

Response Api::me(const Request& request) {
    const auto id = signed_in(request);
    const auto account = store_.account(id);
    if (!account) throw unauthorized("the account is gone");
    return ok({{"name", account->name}});
}

// Takes both forms of report: an increment adds steps, a progress report gives a percentage that
// is turned into a step count. Session, achievement and key are checked before the account's limit
// is asked.
Response Api::achievement_report(const Request& request, const std::string& id, bool increment) {
    const auto account = signed_in(request);
    const auto* def = project_.achievement(id);
    if (!def) throw not_found("no achievement " + id);
    const auto body = parse_object(request.body);
    const auto& key = key_field(body);
    if (!report_allowed(account))
        throw Refused{429, "rate_limited", "too many reports from this account"};
    AchievementState st;
    if (increment) {
        const auto steps = integer_field(body, "steps");
        if (steps < 1 || steps > def->max_increment)
            throw bad_request(
                def->max_increment == 1
                    ? fmt::format("\"steps\" must be 1 for {}", def->id)
                    : fmt::format("\"steps\" must be 1 to {} for {}", def->max_increment, def->id));
        st = store_.increment_achievement(account, id, steps, def->steps, key);
    } else {
        const auto it = body.find("percent");
        if (it == body.end() || !it->is_number()) throw bad_request("\"percent\" must be a number");
        const double percent = it->get<double>();
        if (!(percent >= 0 && percent <= 100)) throw bad_request("\"percent\" must be 0 to 100");
        // Rounded down, so that only 100 per cent unlocks a one-shot achievement.
        const auto steps = static_cast<std::int64_t>(
            std::floor(percent * static_cast<double>(def->steps) / 100.0 + 1e-9));
        st = store_.raise_achievement(account, id, steps, def->steps, key);
    }
    // A key seen before answers for the achievement it was first sent for.
    const auto* shown = project_.achievement(st.id);
    // Falls back to the achievement in the path when the project no longer knows the one the store
    // names.
    return ok(achievement_json(shown ? *shown : *def, st));
}

Response Api::achievements(const Request& request) {
    const auto account = signed_in(request);
    const auto states = store_.achievements(account);
    json list = json::array();
    for (const auto& d : project_.achievements) {
        // Stands for an achievement the store has no state for yet. The list thus holds every
        // achievement of the project, in the project's order.
        AchievementState st{d.id, 0, false};
        for (const auto& s : states)
            if (s.id == d.id) st = s;
        auto j = achievement_json(d, st);
        j["kind"] = d.incremental ? "incremental" : "oneshot";
        j["name"] = texts(d.name);
        j["description"] = texts(d.description);
        list.push_back(std::move(j));
    }
    return ok({{"achievements", list}});
}

Response Api::score(const Request& request, const std::string& id) {
    const auto account = signed_in(request);
    const auto* board = project_.leaderboard(id);
    if (!board) throw not_found("no leaderboard " + id);
    const auto body = parse_object(request.body);
    const auto& key = key_field(body);
    const auto value = integer_field(body, "score");
    // The range is checked before the account's limiter is asked, so a score out of range does not
    // count against it.
    if (value < 0 || value > board->max_score)
        throw bad_request(
            fmt::format("\"score\" must be 0 to {} on {}", board->max_score, board->id));
    if (!report_allowed(account))
        throw Refused{429, "rate_limited", "too many reports from this account"};
    const auto best = store_.report_score(account, id, value, key);
    const auto mine = store_.player_score(id, account);
    // The rank is read after the score is stored, so it takes this report into account; 0 means
    // the store has no score for the player.
    return ok({{"best", best}, {"rank", mine ? mine->rank : 0}});
}

Response Api::leaderboards(const Request& request) {
    const auto account = signed_in(request);
    json list = json::array();
    for (const auto& d : project_.leaderboards) {
        json top = json::array();
        for (const auto& e : store_.top_scores(d.id, top_entries))
            top.push_back({{"rank", e.rank}, {"name", e.name}, {"score", e.score}});
        // Stays null in the answer while the player has no score on this board.
        json me = nullptr;
        if (const auto mine = store_.player_score(d.id, account))
            me = {{"rank", mine->rank}, {"score", mine->score}};
        list.push_back({{"id", d.id}, {"name", texts(d.name)}, {"top", top}, {"me", me}});
    }
    return ok({{"leaderboards", list}});
}

// Takes a list of usage events whole or not at all: each one is checked before the store is
// called, so one bad event refuses the list. Account 0 stands for a sender who is not signed in.
Response Api::events(const Request& request) {
    // Usage events need no account; a token that is sent must be valid all the same.
    const std::int64_t account = request.authorization.empty() ? 0 : signed_in(request);
    const auto body = parse_object(request.body);
    const auto it = body.find("events");
    if (it == body.end() || !it->is_array()) throw bad_request("\"events\" must be a list");
    if (it->size() > max_events) throw bad_request("at most 100 events at once");
    const auto received = now();
    std::vector<Event> events;
    for (const auto& e : *it) {
        if (!e.is_object()) throw bad_request("an event must be an object");
        Event ev;
        ev.name = string_field(e, "name");
        if (std::find(event_names.begin(), event_names.end(), ev.name) == event_names.end())
            throw bad_request("no event is called " + dump(json(ev.name)));
        ev.time = integer_field(e, "time");
        // A clock far ahead would count the event on a day that has not come yet.
        if (ev.time <= 0 || ev.time > received + 86400) ev.time = received;
        ev.key = key_field(e);
        json values = json::object();
        if (const auto v = e.find("values"); v != e.end()) {
            if (!v->is_object()) throw bad_request("\"values\" must be an object");
            for (const auto& [k, val] : v->items()) {
                if (!val.is_string()) throw bad_request("event values must be texts");
                values[k] = val;
            }
        }
        // The parser has already checked that these texts are valid UTF-8, so the strict dump()
        // does not throw on them.
        ev.values_json = values.dump();
        json device = json::object();
        if (const auto d = e.find("device"); d != e.end() && !d->is_null()) {
            if (!d->is_object()) throw bad_request("\"device\" must be an object");
            // Only these three fields are stored; others are ignored. A missing or null "device"
            // is stored as an empty object.
            for (const char* field : {"platform", "screen", "language"})
                if (const auto f = d->find(field); f != d->end()) {
                    if (!f->is_string())
                        throw bad_request(fmt::format("\"device.{}\" must be a text", field));
                    device[field] = *f;
                }
        }
        ev.device_json = device.dump();
        events.push_back(std::move(ev));
    }
    if (account != 0 && !report_allowed(account))
        throw Refused{429, "rate_limited", "too many reports from this account"};
    // Without an account the address pays for each event, 40 for a list of 40, and an empty list
    // still costs 1. A signed-in sender is charged one report for the whole list instead.
    const auto cost = static_cast<double>(std::max<std::size_t>(events.size(), 1));
    if (account == 0 && !events_by_address_.allow(request.peer, limits_now(), cost))
        throw Refused{429, "rate_limited", "too many usage events from this address",
                      events_by_address_.wait(request.peer, limits_now(), cost)};
    store_.add_events(account, events);
    return ok({{"accepted", events.size()}});
}

// Needs the configured report token, not a player's session. While none is configured everyone is
// refused, so an empty setting cannot be matched by an empty token.
Response Api::report(const Request& request, std::string_view query) {
    const auto token = bearer(request.authorization);
    if (config_.report_token.empty() || !token || !same_secret(*token, config_.report_token))
        throw Refused{403, "forbidden", "the report needs the service's report token"};
    int days = 30;
    if (const auto v = query_value(query, "days")) {
        try {
            std::size_t used = 0;
            days = std::stoi(std::string(*v), &used);
            // stoi() stops at the first character that is no digit: "7x" gives 7 with one
            // character used of two, and is refused here. An empty or overflowing number makes
            // stoi() throw, which ends in the same 400.
            if (used != v->size()) throw std::invalid_argument("days");
        } catch (const std::exception&) {
            throw bad_request("days must be a whole number");
        }
        if (days < 1 || days > 3660) throw bad_request("days must be 1 to 3660");
    }
    json list = json::array();
    for (const auto& c : store_.event_counts(days, now()))
        list.push_back({{"day", c.day}, {"name", c.name}, {"count", c.count}});
    return ok({{"days", list}});
}

// Lays the counts out as a text table. The name column starts at 4, the length of its heading, and
// grows to the longest name: with "ZwanzigGames" it is 12 wide. An empty list gives the heading
// alone.
std::string format_event_counts(const std::vector<EventCount>& counts) {
    std::size_t width = 4;
    for (const auto& c : counts)
        width = std::max(width, c.name.size());
    std::string out = fmt::format("{:<10}  {:<{}}  {:>8}\n", "day", "name", width, "count");
    for (const auto& c : counts)
        out += fmt::format("{:<10}  {:<{}}  {:>8}\n", c.day, c.name, width, c.count);
    return out;
}

} // namespace services
