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

// How much of the wall time a worker thread spent running (its CPU time, in the kernel too), over
// windows of `window`: a worker busy nearly all the time has no room left, while its timers
// still come on time. The lag only grows once the work has outrun the worker, and then every
// message waits already; this tells beforehand. A limit of 0: never overloaded.
class BusyGauge {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    explicit BusyGauge(double limit, std::chrono::milliseconds window = std::chrono::seconds(1))
        : limit_(limit), window_(window) {}

    // One look: the thread's CPU time so far, at `now`. Returns whether the last whole window
    // was busy to the limit or more.
    bool observe(duration cpu, time_point now) {
        if (!started_) {
            started_ = true;
            window_start_ = now;
            window_cpu_ = cpu;
        } else if (now - window_start_ >= window_) {
            observe_share(static_cast<double>((cpu - window_cpu_).count()) /
                          static_cast<double>((now - window_start_).count()));
            window_start_ = now;
            window_cpu_ = cpu;
        }
        return overloaded_;
    }
    // A whole window's share of running time, 0 to 1.
    bool observe_share(double busy) {
        busy_ = busy;
        overloaded_ = limit_ > 0 && busy >= limit_;
        return overloaded_;
    }
    bool overloaded() const { return overloaded_; }
    double busy() const { return busy_; } // of the last whole window
    double limit() const { return limit_; }

private:
    double limit_;
    std::chrono::milliseconds window_;
    bool started_ = false;
    time_point window_start_{};
    duration window_cpu_{};
    double busy_ = 0;
    bool overloaded_ = false;
};

} // namespace server
