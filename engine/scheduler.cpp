#include "engine/scheduler.hpp"

#include "engine/log.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

std::coroutine_handle<>
Task::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    auto& p = h.promise();
    if (p.scheduler) return p.scheduler->on_finished(p.id, p.parent);
    return std::noop_coroutine();
}

bool Task::Awaiter::await_suspend(Handle parent) {
    return parent.promise().scheduler->run_child(parent, child);
}

void WaitMs::await_suspend(Task::Handle h) const {
    h.promise().scheduler->add_timer(h, ms);
}
void WaitUntil::await_suspend(Task::Handle h) {
    h.promise().scheduler->add_condition(h, std::move(condition));
}
void NextFrame::await_suspend(Task::Handle h) const {
    h.promise().scheduler->add_condition(h, {});
}

WaitMs wait_seconds(double seconds) {
    // Not a number or below zero: no wait. Far beyond any game: about a hundred years.
    constexpr double kLongest = 3.2e12;
    const double ms = seconds * 1000.0;
    if (!(ms > 0)) return WaitMs{0};
    return WaitMs{static_cast<std::int64_t>(std::nearbyint(std::min(ms, kLongest)))};
}

Scheduler::~Scheduler() {
    clear();
}

const Scheduler::Entry* Scheduler::find(std::uint64_t id) const {
    const auto index = static_cast<std::uint32_t>(id);
    if (index == 0 || index > slots_.size()) return nullptr;
    const Entry& e = slots_[index - 1];
    if (!e.handle || e.generation != static_cast<std::uint32_t>(id >> 32)) return nullptr;
    return &e;
}

std::uint64_t Scheduler::adopt(Task::Handle h, std::uint64_t parent, std::string_view name) {
    std::uint32_t index;
    if (!free_slots_.empty()) {
        index = free_slots_.back();
        free_slots_.pop_back();
    } else {
        slots_.emplace_back();
        index = static_cast<std::uint32_t>(slots_.size());
    }
    Entry& e = slots_[index - 1];
    e.handle = h;
    e.name = StepName(name);
    ++live_;
    const std::uint64_t id = (static_cast<std::uint64_t>(e.generation) << 32) | index;
    auto& p = h.promise();
    p.scheduler = this;
    p.id = id;
    p.parent = parent;
    return id;
}

void Scheduler::release(Entry& e) {
    e.handle = {};
    // Generation 0 is never used, so no id of a live step is ever 0 in its upper half either.
    if (++e.generation == 0) e.generation = 1;
    --live_;
    free_slots_.push_back(static_cast<std::uint32_t>(&e - slots_.data()) + 1);
}

std::uint64_t Scheduler::start(Task task, std::string_view name) {
    // A step started by a destructor while the scene's steps are cancelled dies with them.
    if (clearing_ || !task.valid()) return 0;
    const std::uint64_t id = adopt(task.release(), 0, name);
    resume(id);
    return id;
}

void Scheduler::add_child(Task::Handle parent, Task::Handle child) {
    adopt(child, parent.promise().id);
}

bool Scheduler::run_child(Task::Handle parent, Task::Handle child) {
    // The child runs nested in its parent's resume, so it is not reaped before this returns.
    const std::uint64_t id = adopt(child, 0);
    resume(id);
    if (child.done()) return false;
    child.promise().parent = parent.promise().id;
    return true;
}

std::coroutine_handle<> Scheduler::on_finished(std::uint64_t id, std::uint64_t parent) {
    finished_.push_back(id);
    if (parent != 0) {
        if (const Entry* e = find(parent)) return e->handle;
    }
    return std::noop_coroutine();
}

void Scheduler::add_timer(Task::Handle h, std::int64_t ms) {
    timers_.push(Timer{now_ + (ms < 0 ? 0 : ms), next_seq_++, h.promise().id});
}

void Scheduler::add_condition(Task::Handle h, std::function<bool()> condition) {
    conditions_.push_back(Condition{h.promise().id, std::move(condition), frame_});
}

void Scheduler::resume(std::uint64_t id) {
    const Entry* e = find(id);
    if (!e) return;
    Task::Handle h = e->handle;
    // Finished frames are destroyed only once no resume is on the stack: a frame that handed
    // control to its parent may still be unwinding below a nested start().
    ++depth_;
    h.resume();
    --depth_;
    if (depth_ == 0) reap();
}

void Scheduler::reap() {
    while (!finished_.empty()) {
        const std::uint64_t id = finished_.back();
        finished_.pop_back();
        Entry* e = find(id);
        if (!e) continue;
        Task::Handle h = e->handle;
        if (h.promise().error && log_) {
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(h.promise().error);
            } catch (const std::exception& ex) {
                what = ex.what();
            } catch (...) {
            }
            const std::string_view name = e->name.view();
            log_->error("timed step {} ended by an exception: {}",
                        !name.empty() ? std::string(name) : std::to_string(id), what);
        }
        release(*e);
        h.destroy();
    }
}

void Scheduler::run_due(std::int64_t upto) {
    while (!timers_.empty() && timers_.top().due <= upto) {
        const Timer t = timers_.top();
        timers_.pop();
        if (!find(t.task)) continue;
        if (t.due > now_) now_ = t.due;
        resume(t.task);
    }
    if (upto > now_) now_ = upto;
}

void Scheduler::begin_frame() {
    ++frame_;
    frame_open_ = true;
}

void Scheduler::run_frame() {
    if (!frame_open_) ++frame_;
    frame_open_ = false;
    if (conditions_.empty()) return;
    std::vector<Condition> pending;
    pending.swap(conditions_);
    std::vector<Condition> kept;
    for (auto& c : pending) {
        if (!find(c.task)) continue;
        // Made during this frame: "next frame" is the following one.
        if (c.frame >= frame_) {
            kept.push_back(std::move(c));
        } else if (!c.test || c.test()) {
            resume(c.task);
        } else {
            kept.push_back(std::move(c));
        }
    }
    // Conditions added while resuming wait for the next frame, after the ones kept.
    for (auto& c : conditions_)
        kept.push_back(std::move(c));
    conditions_ = std::move(kept);
}

void Scheduler::clear() {
    // Destroying a frame can destroy Task objects it holds; collect first, then destroy.
    clearing_ = true;
    std::vector<Task::Handle> handles;
    handles.reserve(live_);
    for (auto& e : slots_) {
        if (!e.handle) continue;
        handles.push_back(e.handle);
        release(e);
    }
    finished_.clear();
    conditions_.clear();
    timers_ = {};
    for (auto h : handles)
        h.destroy();
    clearing_ = false;
}

} // namespace engine
