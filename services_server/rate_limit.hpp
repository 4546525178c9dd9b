#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace services {

// Token buckets by key (an address, an account): `rate` a second, up to `burst` at once.
// A rate of 0 lets everything through. Safe to call from several threads.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}

    // Takes `cost` from the key's bucket; false (taking nothing) when it holds less.
    bool allow(const std::string& key, Clock::time_point now = Clock::now(), double cost = 1);
    // Seconds until the key's bucket holds `cost` again (for Retry-After).
    double wait(const std::string& key, Clock::time_point now = Clock::now(), double cost = 1);

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point at;
    };
    void refill(Bucket& b, Clock::time_point now) const;
    void prune(Clock::time_point now);

    double rate_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace services
