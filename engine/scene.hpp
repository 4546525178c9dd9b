#pragma once

#include "engine/object.hpp"
#include "engine/scheduler.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Animation;
class Engine;

// One loaded scene: its objects, its per-frame and fixed-step callbacks and its timed steps.
// Unloading destroys the steps first (so none runs on a half-destroyed scene), then the objects.
class Scene {
public:
    using Callback = std::function<void()>;
    using Gate = std::function<bool()>;

    Scene(Engine& engine, int index, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine& engine() const { return engine_; }
    int index() const { return index_; }
    const std::string& name() const { return name_; }

    GameObject& create(std::string name, GameObject* parent = nullptr);
    GameObject* find(std::string_view name) const;
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    // Timed steps of this scene.
    Scheduler& scheduler() { return scheduler_; }
    std::uint64_t start(Task task, std::string name = {}) {
        return scheduler_.start(std::move(task), std::move(name));
    }
    std::int64_t now() const { return scheduler_.now(); }

    // Callbacks. A gate tells a loop that skips idle time whether the callback has work; without
    // a gate it is always run. A gate only asks (the loop asks it when the answer can matter).
    void on_start(Callback cb) { starts_.push_back(std::move(cb)); }
    void on_frame(Callback cb, Gate gate = {}) { frames_.push_back({std::move(cb), std::move(gate)}); }
    void on_fixed(Callback cb, Gate gate = {}) { fixeds_.push_back({std::move(cb), std::move(gate)}); }

    // Called by the engine.
    void run_start();
    void run_frame_callbacks();
    void run_fixed_callbacks();
    bool frame_wanted() const;
    bool fixed_wanted() const;
    std::optional<std::int64_t> next_animation_end() const {
        if (!next_end_known_) find_next_end();
        if (!has_next_end_) return std::nullopt;
        return next_end_;
    }
    // True when no clip ended at `now`: sampled again at the same time, with nothing played or
    // stopped in between, the animations would write what they wrote.
    bool sample_animations(std::int64_t now);
    bool animating() const;
    // The animations sampled at every event: every one that plays (and one that ended since).
    const std::vector<Animation*>& animations() const { return animations_; }

    void track_animation(Animation* a);
    void untrack_animation(Animation* a);
    // Called by an animation whose next end has moved.
    void animation_end_changed() { next_end_known_ = false; }

private:
    struct Gated {
        Callback cb;
        Gate gate;
    };

    Engine& engine_;
    int index_;
    std::string name_;
    // Declared before the objects: animations unregister while the objects are destroyed.
    std::vector<Animation*> animations_;
    // The earliest end among them, asked for before every event: kept until one of them changes.
    // Plain values read here in the header rather than an optional returned from scene.cpp,
    // which went through the stack and stalled on its own bytes.
    void find_next_end() const;
    mutable std::int64_t next_end_ = 0;
    mutable bool has_next_end_ = false;
    mutable bool next_end_known_ = true;
    std::vector<Callback> starts_;
    // Deques: a callback may add callbacks, and the one running must not move.
    std::deque<Gated> frames_;
    std::deque<Gated> fixeds_;
    // Which of them said yes last (see any_wanted): only where the asking starts.
    static bool any_wanted(const std::deque<Gated>& callbacks, std::size_t& last_yes);
    mutable std::size_t last_frame_yes_ = 0;
    mutable std::size_t last_fixed_yes_ = 0;
    std::vector<std::unique_ptr<GameObject>> objects_;
    // Declared last so that it is destroyed first.
    Scheduler scheduler_;
};

} // namespace engine
