#include "engine/scene.hpp"

#include "engine/animation.hpp"
#include "engine/engine.hpp"

#include <algorithm>

namespace engine {

Scene::Scene(Engine& engine, int index, std::string name)
    : engine_(engine), index_(index), name_(std::move(name)), scheduler_(&engine.log()) {
    // Waits are counted from the scheduler's own clock, which starts at 0. With the engine at
    // 5000, a 100 ms wait would otherwise be due at 100, long past.
    scheduler_.set_now(engine.now());
}

Scene::~Scene() {
    scheduler_.clear();
    // Children before parents is not needed: objects only hold raw links, cleared on destruction.
    objects_.clear();
}

GameObject& Scene::create(std::string name, GameObject* parent) {
    // Each object has its own allocation, so references to it stay valid when the list grows.
    objects_.push_back(std::make_unique<GameObject>(std::move(name), this));
    GameObject& o = *objects_.back();
    if (parent) o.set_parent(parent);
    return o;
}

// Among objects of the same name the one created first is found.
GameObject* Scene::find(std::string_view name) const {
    for (const auto& o : objects_)
        if (o->name() == name) return o.get();
    return nullptr;
}

void Scene::run_start() {
    // Taken out first: a start callback registered while these run waits for the next run_start()
    // and cannot disturb this loop.
    auto starts = std::move(starts_);
    starts_.clear();
    for (auto& cb : starts)
        cb();
}

void Scene::run_frame_callbacks() {
    // The size is read again on each pass, so a callback added by another one still runs in this
    // same frame.
    for (std::size_t i = 0; i < frames_.size(); ++i)
        frames_[i].cb();
}

void Scene::run_fixed_callbacks() {
    for (std::size_t i = 0; i < fixeds_.size(); ++i)
        fixeds_[i].cb();
}

// Any callback that wants the step will do, and gates only ask: the one that said yes last time
// is asked first. While a game is online that is the network pump's at every frame, which
// answers at once, where the gates before it in order look at the table.
bool Scene::any_wanted(const std::deque<Gated>& callbacks, std::size_t& last_yes) {
    auto wants = [](const Gated& g) { return !g.gate || g.gate(); };
    if (last_yes < callbacks.size() && wants(callbacks[last_yes])) return true;
    for (std::size_t i = 0; i < callbacks.size(); ++i)
        if (i != last_yes && wants(callbacks[i])) {
            last_yes = i;
            return true;
        }
    return false;
}

bool Scene::frame_wanted() const {
    return any_wanted(frames_, last_frame_yes_);
}

bool Scene::fixed_wanted() const {
    return any_wanted(fixeds_, last_fixed_yes_);
}

void Scene::find_next_end() const {
    bool found = false;
    std::int64_t best = 0;
    for (const Animation* a : animations_) {
        const auto e = a->next_end();
        if (e && (!found || *e < best)) {
            best = *e;
            found = true;
        }
    }
    next_end_ = best;
    has_next_end_ = found;
    next_end_known_ = true;
}

bool Scene::sample_animations(std::int64_t now) {
    // Only playing animations stay on the list; one that has ended joins again when it plays.
    // Sampling only changes the animations themselves, so the earliest end is found on the way.
    // A clip that ends says so through animation_end_changed().
    next_end_known_ = true;
    bool found = false;
    std::int64_t best = 0;
    for (std::size_t i = 0; i < animations_.size(); ++i) {
        Animation* a = animations_[i];
        if (a->sample(now)) {
            const auto e = a->next_end();
            if (e && (!found || *e < best)) {
                best = *e;
                found = true;
            }
            continue;
        }
        a->untracked();
        animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(i));
        --i;
    }
    const bool none_ended = next_end_known_;
    next_end_ = best;
    has_next_end_ = found;
    next_end_known_ = true;
    return none_ended;
}

bool Scene::animating() const {
    return std::any_of(animations_.begin(), animations_.end(),
                       [](const Animation* a) { return a->is_playing(); });
}

void Scene::track_animation(Animation* a) {
    animations_.push_back(a);
    next_end_known_ = false;
}

void Scene::untrack_animation(Animation* a) {
    // Removes every entry for the animation, and does nothing to the list if it has none.
    animations_.erase(std::remove(animations_.begin(), animations_.end(), a), animations_.end());
    next_end_known_ = false;
}

} // namespace engine
