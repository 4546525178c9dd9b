#pragma once

#include "engine/task.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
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
    std::uint64_t start(Task task, std::string name = {});

    std::int64_t now() const { return now_; }
    void set_now(std::int64_t ms) { now_ = ms; }

    // Due time of the earliest pending wait.
    std::optional<std::int64_t> next_due() const;
    // Resumes every wait due at or before `upto`, each at its own due time.
    void run_due(std::int64_t upto);
    // Marks the start of a frame: conditions and next-frame waits made from here on (by the
    // frame's callbacks or its due waits) belong to the following frame.
    void begin_frame();
    // Once per frame: resumes the steps whose condition holds and those waiting for the next frame.
    // Without a begin_frame() before it, the frame begins here.
    void run_frame();

    bool has_frame_waits() const { return !conditions_.empty(); }
    std::size_t live() const { return tasks_.size(); }
    bool running(std::uint64_t id) const { return tasks_.contains(id); }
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

    std::uint64_t adopt(Task::Handle h, std::uint64_t parent, std::string name = {});
    void resume(std::uint64_t id);
    void reap();

    Log* log_;
    std::int64_t now_ = 0;
    std::uint64_t next_id_ = 1;
    std::uint64_t next_seq_ = 0;
    struct Entry {
        Task::Handle handle;
        std::string name; // for the log when the step ends by an exception
    };
    // One map for handle and name: a step costs one node, not two.
    std::unordered_map<std::uint64_t, Entry> tasks_;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers_;
    std::vector<Condition> conditions_;
    std::vector<std::uint64_t> finished_;
    int depth_ = 0;
    std::uint64_t frame_ = 0;
    bool frame_open_ = false;
    bool clearing_ = false;
};

} // namespace engine
