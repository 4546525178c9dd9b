#pragma once

#include <chrono>

namespace server {

// Whether a worker thread is more than it can serve, told by how late it gets round to a timer
// it set: a worker that keeps up runs a timer within a millisecond or two, one that falls
// behind runs it as late as the pile of reads and writes in front of it, and every message
// waits as long. Overloaded from a look that finds it `limit` late, until `hold` has passed
// without another such look: under overload the late looks come in bursts, and new
// connections let in between two of them would add to the next pile.
class LagGauge {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    // A limit of 0: never overloaded.
    explicit LagGauge(std::chrono::milliseconds limit,
                      std::chrono::milliseconds hold = std::chrono::seconds(1))
        : limit_(limit), hold_(hold) {}

    // One look: the timer came `lag` late, at `now`. Returns whether the worker is overloaded.
    bool observe(duration lag, time_point now) {
        if (limit_.count() > 0 && lag >= limit_) {
            last_late_ = now;
            worst_ = overloaded_ ? std::max(worst_, lag) : lag;
            overloaded_ = true;
        } else if (overloaded_ && now - last_late_ >= hold_) {
            overloaded_ = false;
        }
        return overloaded_;
    }
    bool overloaded() const { return overloaded_; }
    // The greatest lag of the spell that is on now (or of the last one).
    duration worst() const { return worst_; }
    std::chrono::milliseconds limit() const { return limit_; }

private:
    std::chrono::milliseconds limit_;
    std::chrono::milliseconds hold_;
    time_point last_late_{};
    duration worst_{};
    bool overloaded_ = false;
};

} // namespace server
