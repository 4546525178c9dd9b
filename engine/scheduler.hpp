#pragma once

#include "engine/task.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Log;

// Runs the timed steps of one scene. Waits resume in (due time, start order) so a run is
// deterministic; conditions are tested once per frame. Destroying the scheduler cancels every step.
class Scheduler {
public:
    explicit Scheduler(Log* log = nullptr) : log_(log) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Takes the step over and runs it at once up to its first wait. Returns its id.
    std::uint64_t start(Task task, std::string_view name = {});

    std::int64_t now() const { return now_; }
    void set_now(std::int64_t ms) { now_ = ms; }

    // Due time of the earliest pending wait.
    std::optional<std::int64_t> next_due() const {
        // Here, not out of line: asked before every event, an optional returned from another
        // file went through the stack and stalled on its own bytes.
        // Stale entries of cancelled steps are skipped when popped; they only make the loop wake
        // early.
        if (timers_.empty()) return std::nullopt;
        return timers_.top().due;
    }
    // Resumes every wait due at or before `upto`, each at its own due time.
    void run_due(std::int64_t upto);
    // Marks the start of a frame: conditions and next-frame waits made from here on (by the
    // frame's callbacks or its due waits) belong to the following frame.
    void begin_frame();
    // Once per frame: resumes the steps whose condition holds and those waiting for the next frame.
    // Without a begin_frame() before it, the frame begins here.
    void run_frame();

    bool has_frame_waits() const { return !conditions_.empty(); }
    std::size_t live() const { return live_; }
    bool running(std::uint64_t id) const { return find(id) != nullptr; }
    // Cancels every step without running it further.
    void clear();

    // Used by the awaitables.
    void add_timer(Task::Handle h, std::int64_t ms);
    void add_condition(Task::Handle h, std::function<bool()> condition);
    void add_child(Task::Handle parent, Task::Handle child);
    // Runs an awaited child up to its first wait; false when it has already finished.
    bool run_child(Task::Handle parent, Task::Handle child);
    std::coroutine_handle<> on_finished(std::uint64_t id, std::uint64_t parent);

private:
    struct Timer {
        std::int64_t due;
        std::uint64_t seq;
        std::uint64_t task;
        bool operator>(const Timer& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    struct Condition {
        std::uint64_t task;
        std::function<bool()> test; // empty: the next frame
        std::uint64_t frame;        // the frame during which it was made
    };

    // A step's name, kept only for the log; a long one is cut. Fixed size, so starting a step
    // never allocates for it.
    class StepName {
    public:
        StepName() = default;
        explicit StepName(std::string_view n)
            : size_(static_cast<unsigned char>(std::min(n.size(), kMax))) {
            n.copy(text_.data(), size_);
        }
        std::string_view view() const { return {text_.data(), size_}; }

    private:
        static constexpr std::size_t kMax = 31;
        std::array<char, kMax> text_{};
        unsigned char size_ = 0;
    };
    // Steps live in reused slots; an id is the slot's generation and index, so the id of a step
    // that has ended never finds the slot's next step.
    struct Entry {
        Task::Handle handle; // empty while the slot is free
        std::uint32_t generation = 1;
        StepName name;
    };
    const Entry* find(std::uint64_t id) const;
    Entry* find(std::uint64_t id) { return const_cast<Entry*>(std::as_const(*this).find(id)); }
    std::uint64_t adopt(Task::Handle h, std::uint64_t parent, std::string_view name = {});
    void release(Entry& e);
    void resume(std::uint64_t id);
    void reap();

    Log* log_;
    std::int64_t now_ = 0;
    std::uint64_t next_seq_ = 0;
    std::vector<Entry> slots_;
    std::vector<std::uint32_t> free_slots_;
    std::size_t live_ = 0;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers_;
    std::vector<Condition> conditions_;
    std::vector<std::uint64_t> finished_;
    int depth_ = 0;
    std::uint64_t frame_ = 0;
    bool frame_open_ = false;
    bool clearing_ = false;
};

} // namespace engine
