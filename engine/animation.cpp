#include "engine/animation.hpp"

#include "engine/scene.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

Curve::Curve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

void Curve::add_key(float time, float value) {
    auto it = std::upper_bound(keys_.begin(), keys_.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    keys_.insert(it, Keyframe{time, value});
}

float Curve::evaluate(float t) const {
    if (keys_.empty()) return 0.0f;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    auto hi = std::upper_bound(keys_.begin(), keys_.end(), t,
                               [](float v, const Keyframe& k) { return v < k.time; });
    auto lo = hi - 1;
    const float span = hi->time - lo->time;
    if (span <= 0) return hi->value;
    const float f = (t - lo->time) / span;
    return lo->value + (hi->value - lo->value) * f;
}

void AnimationClip::set_curve(AnimProperty property, Curve curve) {
    for (auto& [p, c] : curves) {
        if (p == property) {
            c = std::move(curve);
            return;
        }
    }
    curves.emplace_back(property, std::move(curve));
}

float AnimationClip::length() const {
    float len = 0;
    for (const auto& [p, c] : curves)
        len = std::max(len, c.length());
    return len;
}

Animation::~Animation() {
    if (tracked_) {
        if (Scene* s = object().scene()) s->untrack_animation(this);
    }
}

void Animation::track() {
    if (tracked_) return;
    if (Scene* s = object().scene()) {
        s->track_animation(this);
        tracked_ = true;
    }
}

Animation::State* Animation::find(std::string_view name) {
    for (auto& s : states_)
        if (s.name == name) return &s;
    return nullptr;
}
const Animation::State* Animation::find(std::string_view name) const {
    for (const auto& s : states_)
        if (s.name == name) return &s;
    return nullptr;
}

void Animation::add_clip(std::shared_ptr<const AnimationClip> clip, std::string name, int layer) {
    if (State* s = find(name)) {
        s->clip = std::move(clip);
        s->layer = layer;
        s->playing = false;
        return;
    }
    if (default_clip.empty()) default_clip = name;
    states_.push_back(State{std::move(name), std::move(clip), layer, false, 0, 0});
}

void Animation::set_layer(std::string_view name, int layer) {
    if (State* s = find(name)) s->layer = layer;
}

bool Animation::has_clip(std::string_view name) const {
    return find(name) != nullptr;
}

bool Animation::play(std::string_view name) {
    State* st = find(name);
    if (!st || !st->clip) return false;
    for (auto& other : states_)
        if (other.layer == st->layer) other.playing = false;
    const std::int64_t now = object().scene() ? object().scene()->now() : 0;
    st->playing = true;
    st->start_ms = now;
    st->end_ms = now + static_cast<std::int64_t>(std::llround(st->clip->length() * 1000.0));
    track();
    // The first key applies at once, as a clip does on the frame it starts.
    apply(*st->clip, 0.0f);
    return true;
}

bool Animation::play() {
    return play(default_clip);
}

void Animation::stop() {
    for (auto& s : states_)
        s.playing = false;
}

void Animation::clear() {
    states_.clear();
}

bool Animation::is_playing() const {
    return std::any_of(states_.begin(), states_.end(), [](const State& s) { return s.playing; });
}

bool Animation::is_playing(std::string_view name) const {
    const State* s = find(name);
    return s && s->playing;
}

std::optional<std::int64_t> Animation::next_end() const {
    std::optional<std::int64_t> best;
    for (const auto& s : states_) {
        if (!s.playing || s.clip->wrap != WrapMode::Once) continue;
        if (!best || s.end_ms < *best) best = s.end_ms;
    }
    return best;
}

void Animation::apply(const AnimationClip& clip, float t) {
    Transform& tr = object().transform();
    Vec3 pos = tr.local_position();
    Vec3 scale = tr.local_scale();
    bool moved = false, scaled = false;
    for (const auto& [prop, curve] : clip.curves) {
        const float v = curve.evaluate(t);
        switch (prop) {
        case AnimProperty::PositionX:
            pos.x = v, moved = true;
            break;
        case AnimProperty::PositionY:
            pos.y = v, moved = true;
            break;
        case AnimProperty::PositionZ:
            pos.z = v, moved = true;
            break;
        case AnimProperty::ScaleX:
            scale.x = v, scaled = true;
            break;
        case AnimProperty::ScaleY:
            scale.y = v, scaled = true;
            break;
        case AnimProperty::RotationY: {
            Vec3 e = tr.local_euler();
            e.y = v;
            tr.set_local_euler(e);
            break;
        }
        }
    }
    if (moved) tr.set_local_position(pos);
    if (scaled) tr.set_local_scale(scale);
}

bool Animation::sample(std::int64_t now_ms) {
    bool playing = false;
    for (auto& s : states_) {
        if (!s.playing) continue;
        const float len = s.clip->length();
        if (s.clip->wrap == WrapMode::Once) {
            if (now_ms >= s.end_ms) {
                // The last key's value exactly, then the clip is over.
                apply(*s.clip, len);
                s.playing = false;
                continue;
            }
            apply(*s.clip, static_cast<float>(now_ms - s.start_ms) / 1000.0f);
        } else {
            float t = static_cast<float>(now_ms - s.start_ms) / 1000.0f;
            if (len > 0) t = std::fmod(t, len);
            apply(*s.clip, t);
        }
        playing = true;
    }
    return playing;
}

} // namespace engine
