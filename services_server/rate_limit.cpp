/*
 * Limits how often a key may act, with token buckets that refill from the time passed whenever
 * they are looked at, not by a timer. allow and wait hold the mutex while they call refill and
 * prune, which take no lock themselves.
 */
#include "services_server/rate_limit.hpp"

#include <algorithm>

namespace services {

namespace {
constexpr std::size_t prune_above = 10000;
}

// At rate 2 and burst 10, a bucket with 3 tokens holds 6 after 1.5 seconds and 10 after a minute.
void RateLimiter::refill(Bucket& b, Clock::time_point now) const {
    const std::chrono::duration<double> passed = now - b.at;
    b.tokens = std::min(burst_, b.tokens + std::max(0.0, passed.count()) * rate_);
    b.at = now;
}

// Full buckets are the same as absent ones: dropping them bounds the memory that many
// addresses cost.
void RateLimiter::prune(Clock::time_point now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        refill(it->second, now);
        it = it->second.tokens >= burst_ ? buckets_.erase(it) : std::next(it);
    }
}

bool RateLimiter::allow(const std::string& key, Clock::time_point now, double cost) {
    if (rate_ <= 0) return true;
    std::lock_guard lock(mutex_);
    if (buckets_.size() > prune_above) prune(now);
    // A new key starts full, so its first burst passes at once.
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    auto& b = it->second;
    if (!fresh) refill(b, now);
    if (b.tokens < cost) return false;
    b.tokens -= cost;
    return true;
}

double RateLimiter::wait(const std::string& key, Clock::time_point now, double cost) {
    if (rate_ <= 0) return 0;
    std::lock_guard lock(mutex_);
    const auto it = buckets_.find(key);
    if (it == buckets_.end()) return 0;
    refill(it->second, now);
    return it->second.tokens >= cost ? 0 : (cost - it->second.tokens) / rate_;
}

} // namespace services
