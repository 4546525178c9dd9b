#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Scheduler;

// A timed step: a coroutine that runs on the main thread and suspends on the awaitables below.
// It starts suspended; a scheduler takes it over (`Scheduler::start`) and owns it from then on.
// Destroying a suspended step is its cancellation: its locals are destroyed, nothing more runs.
class [[nodiscard]] Task {
public:
    struct promise_type {
        Scheduler* scheduler = nullptr;
        std::uint64_t id = 0;
        std::uint64_t parent = 0; // a step that awaits this one, 0 when none
        std::exception_ptr error;

        // Frames come from a small per-thread cache: a move of an object starts several short
        // steps, and the general heap was a good part of what a move cost.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;

        Task get_return_object() {
            return Task{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() const noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    Handle release() { return std::exchange(handle_, {}); }

    // Awaiting a step starts it and resumes the caller once it has finished. A child that
    // finishes without waiting lets the caller go on at once, so long loops of such awaits do
    // not nest on the stack.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        bool await_suspend(Handle parent);
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() && { return Awaiter{release()}; }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Awaitables. Each hands its step to the scheduler that runs it.
struct WaitMs {
    std::int64_t ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

inline WaitMs wait_ms(std::int64_t ms) {
    return WaitMs{ms};
}
// Seconds are turned into whole milliseconds, ties to even, as the game's timings expect.
WaitMs wait_seconds(double seconds);
inline WaitUntil wait_until(std::function<bool()> condition) {
    return WaitUntil{std::move(condition)};
}
inline NextFrame next_frame() {
    return {};
}

} // namespace engine
