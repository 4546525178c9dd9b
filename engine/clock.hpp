#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

// Engine time is an integer count of milliseconds: floats drift over a long game.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t now_ms() const = 0;
    virtual bool is_virtual() const = 0;
};

// Advanced only by hand: tests and the simulator decide when time passes.
class VirtualClock final : public Clock {
public:
    std::int64_t now_ms() const override { return now_; }
    bool is_virtual() const override { return true; }
    void advance(std::int64_t ms) { now_ += ms; }
    void set(std::int64_t ms) { now_ = ms; }

private:
    std::int64_t now_ = 0;
};

class RealClock final : public Clock {
public:
    RealClock() : start_(std::chrono::steady_clock::now()) {}
    std::int64_t now_ms() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start_)
            .count();
    }
    bool is_virtual() const override { return false; }

private:
    std::chrono::steady_clock::time_point start_;
};

} // namespace engine
