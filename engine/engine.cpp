#include "engine/engine.hpp"

#include "engine/widgets.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace engine {

namespace {
// The first fixed step at or after t: fixed steps fall on whole multiples of the step.
std::int64_t fixed_at_or_after(std::int64_t t, std::int64_t step) {
    // Rounds up by integer division: with a step of 20, t = 41 gives 60 / 20 * 20 = 60, while t =
    // 40 gives 59 / 20 * 20 = 40 and stays put.
    return (t + step - 1) / step * step;
}
} // namespace

Engine::Engine(EngineOptions options, std::unique_ptr<Backend> backend)
    : options_(std::move(options)), platform_(options_.platform) {
    if (options_.virtual_clock) {
        auto vc = std::make_unique<VirtualClock>();
        // A borrowed pointer, taken before the move; clock_ owns the object.
        virtual_ = vc.get();
        clock_ = std::move(vc);
    } else {
        clock_ = std::make_unique<RealClock>();
    }
    log_.set_level(options_.log_level);
    log_.set_stderr(options_.log_stderr);
    log_.set_stderr_level(options_.log_stderr_level);
    log_.set_file_level(options_.log_file_level);
    // Set before the log file is opened, so that a warning about that file already carries engine
    // time.
    log_.set_time_source([this] { return clock_->now_ms(); });
    if (!options_.log_file.empty() && !log_.set_file(options_.log_file))
        log_.warning("cannot write the log file {}", options_.log_file);
    if (options_.memory_store) {
        store_ = SettingsStore::in_memory(log_);
    } else {
        store_ = SettingsStore::open_folder(Platform::data_folder(options_.home), log_);
    }
    backend_ = backend ? std::move(backend) : std::make_unique<HeadlessBackend>();
    next_fixed_ = options_.fixed_step_ms;
    // The first frame falls one frame in, not at 0: at 60 per second that is 16 ms.
    next_frame_ = frame_time(1);
}

Engine::~Engine() {
    // The scene (and its steps) go before the store and the log they use.
    scene_.reset();
}

void Engine::set_target_frame_rate(int fps) {
    // The rate is a divisor in frame_time, so it must not reach 0; above 1000, neighbouring frames
    // would share a millisecond.
    fps_ = std::clamp(fps, 1, 1000);
    next_frame_ = first_frame_after(now());
}

std::int64_t Engine::first_frame_after(std::int64_t t) const {
    std::int64_t k = t * fps_ / 1000;
    while (frame_time(k) <= t)
        ++k;
    return frame_time(k);
}

void Engine::register_scene(int index, std::string name, SceneBuilder builder) {
    builders_[index] = {std::move(name), std::move(builder)};
}

void Engine::load_scene(int index) {
    if (!scene_) {
        load_scene_now(index);
        return;
    }
    // A second request before the step ends replaces the first.
    pending_load_ = index;
}

void Engine::load_scene_now(int index) {
    auto it = builders_.find(index);
    if (it == builders_.end())
        throw std::out_of_range("no scene with index " + std::to_string(index));
    pending_load_.reset();
    // Nothing survives a scene change: the old scene's steps and objects go first.
    scene_.reset();
    back_pressed_ = false;
    scene_ = std::make_unique<Scene>(*this, index, it->second.first);
    ++scene_loads_;
    log_.info("scene {} ({}) loaded", index, it->second.first);
    it->second.second(*scene_);
    scene_->run_start();
}

void Engine::apply_pending_load() {
    if (pending_load_) load_scene_now(*pending_load_);
}

std::optional<std::int64_t> Engine::next_event() const {
    return next_event_by(std::numeric_limits<std::int64_t>::max());
}

std::optional<std::int64_t> Engine::next_event_by(std::int64_t limit) const {
    std::int64_t at = 0;
    if (!next_event_at(limit, at)) return std::nullopt;
    return at;
}

bool Engine::next_event_at(std::int64_t limit, std::int64_t& at) const {
    // The earliest time so far, as two plain values: asked before every event, an optional
    // kept on the stack between the comparisons stalled on its own bytes.
    bool found = false;
    std::int64_t best = 0;
    auto consider = [&](std::int64_t t) {
        if (t <= limit && (!found || t < best)) {
            best = t;
            found = true;
        }
    };
    auto answer = [&] {
        at = best;
        return found;
    };
    if (pending_load_) consider(now());
    if (!scene_) return answer();
    if (const auto due = scene_->scheduler().next_due()) consider(*due);
    if (const auto end = scene_->next_animation_end()) consider(*end);
    const bool skip = options_.skip_idle_frames;
    if (!skip) {
        consider(next_frame_);
        consider(next_fixed_);
        return answer();
    }
    // Skipped frames and fixed steps are not made up: the next one wanted stays on its grid.
    const std::int64_t t = now();
    const std::int64_t frame = next_frame_ >= t ? next_frame_ : first_frame_after(t - 1);
    const std::int64_t fixed =
        next_fixed_ >= t ? next_fixed_ : fixed_at_or_after(t, options_.fixed_step_ms);
    // A gate is asked only when its time would come first, the sooner of the two first, and not
    // after `limit`: this is asked before every event, the gates (pure questions) are not cheap,
    // and a later time wanted would not change the answer.
    auto frame_wanted = [this] {
        return scene_->scheduler().has_frame_waits() || scene_->frame_wanted();
    };
    auto fixed_wanted = [this] { return scene_->fixed_wanted(); };
    auto consider_if = [&](std::int64_t time, const auto& wanted) {
        if (time <= limit && (!found || time < best) && wanted()) consider(time);
    };
    if (frame <= fixed) {
        consider_if(frame, frame_wanted);
        consider_if(fixed, fixed_wanted);
    } else {
        consider_if(fixed, fixed_wanted);
        consider_if(frame, frame_wanted);
    }
    return answer();
}

bool Engine::idle() const {
    if (pending_load_) return false;
    if (!scene_) return true;
    return !scene_->scheduler().next_due() && !scene_->next_animation_end() &&
           !scene_->scheduler().has_frame_waits();
}

bool Engine::process_at(std::int64_t t) {
    if (virtual_ && t > virtual_->now_ms()) virtual_->set(t);
    Scene* s = scene_.get();
    if (!s) {
        apply_pending_load();
        return false;
    }
    s->scheduler().set_now(t);
    const bool skip = options_.skip_idle_frames;
    if (skip) {
        // What was skipped was idle; a frame or fixed step happens only on its own grid.
        if (next_frame_ < t) next_frame_ = first_frame_after(t - 1);
        if (next_fixed_ < t) next_fixed_ = fixed_at_or_after(t, options_.fixed_step_ms);
    }

    if (t >= next_fixed_) {
        if (!skip || s->fixed_wanted()) s->run_fixed_callbacks();
        next_fixed_ += options_.fixed_step_ms;
        // A real clock that fell far behind does not replay every missed step.
        if (next_fixed_ <= t) next_fixed_ = t + options_.fixed_step_ms;
    }
    const bool frame = t >= next_frame_;
    if (frame) {
        s->scheduler().begin_frame();
        input_.clear();
        backend_->poll(input_);
        for (const auto& e : input_) {
            if (e.kind == InputEvent::Kind::Back) back_pressed_ = true;
            if (e.kind == InputEvent::Kind::Quit) quit();
            if (input_handler_)
                input_handler_(e);
            else if (e.kind == InputEvent::Kind::Tap && !e.target.empty())
                click(e.target);
        }
        if (!skip || s->frame_wanted()) s->run_frame_callbacks();
        back_pressed_ = false;
    }
    s->scheduler().run_due(t);
    if (frame) s->scheduler().run_frame();
    const bool sampled = s->sample_animations(t);
    if (frame) {
        ++frames_;
        backend_->render(*s);
        next_frame_ = first_frame_after(std::max(t, now()));
    }
    const std::uint64_t loads = scene_loads_;
    apply_pending_load();
    return sampled && scene_loads_ == loads;
}

bool Engine::step() {
    auto t = next_event();
    if (!t) return false;
    // An overdue event is handled at the current time, never in the past.
    process_at(std::max(*t, now()));
    return true;
}

void Engine::run_for(std::int64_t ms) {
    const std::int64_t target = now() + ms;
    // The last event was at `target` and left its sample in place: none is needed again.
    bool sampled = false;
    std::int64_t t = 0;
    while (next_event_at(target, t)) {
        const std::int64_t at = std::max(t, now());
        sampled = process_at(at) && at == target;
    }
    if (virtual_) virtual_->set(target);
    if (scene_) {
        scene_->scheduler().set_now(target);
        if (!sampled) scene_->sample_animations(target);
    }
}

bool Engine::run_until(const std::function<bool()>& done, std::int64_t max_ms) {
    const std::int64_t limit = now() + max_ms;
    while (!done()) {
        auto t = next_event();
        if (!t || *t > limit) {
            // No event is left within the limit, so this only moves time on to it before the final
            // check.
            run_for(limit - now());
            return done();
        }
        process_at(std::max(*t, now()));
    }
    return true;
}

int Engine::run() {
    quit_ = false;
    while (!quit_) {
        auto t = next_event();
        const std::int64_t now_ms = now();
        if (!virtual_) {
            if (t && *t <= now_ms) {
                process_at(*t);
                continue;
            }
            backend_->wait_until(t ? *t : now_ms + 100, *clock_);
            if (!t) process_at(now());
            continue;
        }
        if (!t) break;
        process_at(std::max(*t, now_ms));
    }
    return exit_status_;
}

bool Engine::run_due() {
    const std::int64_t limit = now();
    std::int64_t t = 0;
    if (!next_event_at(limit, t) && !next_event()) process_at(limit);
    // Each event at its own time, as run() takes them when they are due.
    while (!quit_ && next_event_at(limit, t))
        process_at(t);
    return !quit_;
}

bool Engine::click(std::string_view object_name) {
    if (!scene_) return false;
    GameObject* o = scene_->find(object_name);
    if (!o) return false;
    auto* b = o->get<Button>();
    // As for a person: not a button that is hidden, under a panel scaled away or out of view.
    if (!b || !o->shown() || !backend_->reachable(*scene_, *o)) return false;
    return b->click();
}

} // namespace engine
