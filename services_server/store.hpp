#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The game service's storage, behind one narrow interface: SQLite on one machine, PostgreSQL for
// several service processes on one database. Every call is one transaction; a call that returns
// has made its change durable. Implementations are safe to call from several threads.
namespace services {

struct Account {
    std::int64_t id = 0;
    std::string name;
    std::string password_hash; // Argon2id, as libsodium's crypto_pwhash_str writes it
};

struct AchievementState {
    std::string id;
    std::int64_t current_steps = 0;
    bool unlocked = false;
};

struct ScoreEntry {
    std::int64_t rank = 0; // 1 for the best
    std::string name;
    std::int64_t score = 0;
};

struct Event {
    std::string name;
    std::int64_t time = 0;   // unix seconds
    std::string values_json; // {"k":"v",...}
    std::string device_json; // {} when device statistics are off
    std::string key;         // idempotency key
};

struct EventCount {
    std::string day; // YYYY-MM-DD (UTC)
    std::string name;
    std::int64_t count = 0;
};

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Store {
public:
    virtual ~Store() = default;

    // Accounts. create_account returns nothing when the name is taken (case-insensitively) or
    // looks like one that is: names are unique by their skeleton (NameSkeleton in names.hpp).
    // Accounts that shared a skeleton before the stores kept it keep their names; the oldest
    // of them holds the skeleton.
    virtual std::optional<Account> create_account(std::string_view name,
                                                  std::string_view password_hash) = 0;
    // By the name's key (case-insensitively), as signing in looks it up.
    virtual std::optional<Account> find_account(std::string_view name) = 0;
    // Whether an account holds the name's skeleton: one lookup.
    virtual bool name_taken(std::string_view name) = 0;
    virtual std::optional<Account> account(std::int64_t id) = 0;

    // Sessions: only a hash of the token is kept.
    virtual void add_session(std::int64_t account, std::string_view token_hash,
                             std::int64_t expires) = 0;
    // The account of a live session, or nothing (unknown or expired at `now`).
    virtual std::optional<std::int64_t> session_account(std::string_view token_hash,
                                                        std::int64_t now) = 0;
    // Ends a session at once (signing out); false when there was none.
    virtual bool end_session(std::string_view token_hash) = 0;

    // Reports. Each takes the idempotency key and is atomic with it: when (account, key) was
    // seen before, it changes nothing and returns what it returned the first time (kept with
    // the key); otherwise it applies the change and keeps its result under the key in the same
    // transaction. So a report retried after a lost answer or a crash counts exactly once.
    // `max_steps` caps the steps; an achievement is unlocked once it reaches them.
    virtual AchievementState increment_achievement(std::int64_t account, std::string_view id,
                                                   std::int64_t steps, std::int64_t max_steps,
                                                   std::string_view key) = 0;
    // Raises the steps to at least `steps` (never lowers them).
    virtual AchievementState raise_achievement(std::int64_t account, std::string_view id,
                                               std::int64_t steps, std::int64_t max_steps,
                                               std::string_view key) = 0;
    virtual std::vector<AchievementState> achievements(std::int64_t account) = 0;
    // Keeps the player's best; returns the best after the report.
    virtual std::int64_t report_score(std::int64_t account, std::string_view leaderboard,
                                      std::int64_t score, std::string_view key) = 0;
    virtual std::vector<ScoreEntry> top_scores(std::string_view leaderboard, int limit) = 0;
    // The player's rank and best on a board, or nothing when he has no score there.
    virtual std::optional<ScoreEntry> player_score(std::string_view leaderboard,
                                                   std::int64_t account) = 0;

    // Usage events; `account` 0 for events sent without a token. Returns how many were new.
    virtual int add_events(std::int64_t account, const std::vector<Event>& events) = 0;
    virtual std::vector<EventCount> event_counts(int days, std::int64_t now) = 0;
    // Deletes at most `limit` events that happened before `time` (unix seconds), in one
    // transaction; returns how many went. Called again until it deletes fewer than `limit`,
    // so that no transaction holds the store for long.
    virtual int delete_events_before(std::int64_t time, int limit) = 0;

    // The schema version this store is at (migrations run when it opens).
    virtual int schema_version() = 0;
};

// Opens the store an address names: "sqlite:PATH" (WAL, synchronous FULL) or a PostgreSQL
// connection string ("postgresql://..." or "postgres://..."). Throws StoreError when it cannot.
std::unique_ptr<Store> open_store(const std::string& address);

} // namespace services
