#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace server {

// The time the rejoin grace is measured in: the steady clock, or one the server's owner sets
// (the in-process server under a harness's virtual time, a test that lets the grace run out).
// Once set, it stands still between two settings.
class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    time_point now() const {
        if (!set_.load()) return std::chrono::steady_clock::now();
        return time_point(std::chrono::milliseconds(at_.load()));
    }
    void set(std::chrono::milliseconds t) {
        at_ = t.count();
        set_ = true;
    }
    bool is_set() const { return set_.load(); }
    std::chrono::milliseconds set_time() const { return std::chrono::milliseconds(at_.load()); }

private:
    std::atomic<bool> set_{false};
    std::atomic<std::int64_t> at_{0};
};

} // namespace server
