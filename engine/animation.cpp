/*
 * Plays keyframed clips on an object's transform, timed by the scene's millisecond clock. Starting
 * a clip copies its length, wrap mode and end time into a per-name state, along with what it needs
 * to sample cheaply, then registers the component with the scene and writes the first pose. From
 * then on sampling turns the current time into clip time and writes the result, through a fast
 * path when the clip is a plain straight move. The earliest end among the playing one-shot clips
 * is cached, so changes to what plays have to refresh it, and the scene is told when it moves.
 */
#include "engine/animation.hpp"

#include "engine/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace engine {

namespace {
// The clip time up to which every curve gives its first key's value.
float hold_of(const AnimationClip& clip) {
    float hold = std::numeric_limits<float>::infinity();
    for (const auto& [prop, curve] : clip.curves) {
        // A turn goes through Euler angles and a quaternion: not worth comparing.
        if (prop == AnimProperty::RotationY) return -std::numeric_limits<float>::infinity();
        // A curve without keys evaluates to 0 at all times, so it puts no limit on the hold; with
        // no keys at all the hold stays infinite.
        if (!curve.keys().empty()) hold = std::min(hold, curve.keys().front().time);
    }
    return hold;
}
} // namespace

Curve::Curve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    auto earlier = [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; };
    // Keys nearly always come in order; a stable sort would still take a scratch buffer.
    if (!std::is_sorted(keys_.begin(), keys_.end(), earlier))
        std::stable_sort(keys_.begin(), keys_.end(), earlier);
}

// Swaps the ends when they come in reverse, because evaluate needs ascending times: (2, 5, 1, 3)
// is stored as 3 at time 1, then 5 at time 2.
void Curve::set_linear(float t0, float v0, float t1, float v1) {
    if (t1 < t0)
        keys_.assign({{t1, v1}, {t0, v0}});
    else
        keys_.assign({{t0, v0}, {t1, v1}});
}

// upper_bound puts a new key behind those with the same time, so equal times keep their order of
// insertion, as the stable sort in the constructor does.
void Curve::add_key(float time, float value) {
    auto it = std::upper_bound(keys_.begin(), keys_.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    keys_.insert(it, Keyframe{time, value});
}

float Curve::evaluate(float t) const {
    if (keys_.empty()) return 0.0f;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    // The first key after t. Curves have a handful of keys, so a forward scan beats a binary
    // search; it stops because t is before the last key.
    auto hi = keys_.begin() + 1;
    // Passing over equal times makes the last of several keys at one time win from that time on,
    // which gives a clean jump. With keys 0 at 0 s, 10 at 1 s and 20 at 3 s, t = 2 stops at the
    // third key, f is 0.5 and the result is 15.
    while (hi->time <= t)
        ++hi;
    const auto lo = hi - 1;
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

// The reference points into the vector, so adding a curve for another property may invalidate it.
Curve& AnimationClip::curve(AnimProperty property) {
    for (auto& [p, c] : curves)
        if (p == property) return c;
    return curves.emplace_back(property, Curve{}).second;
}

float AnimationClip::length() const {
    float len = 0;
    for (const auto& [p, c] : curves)
        len = std::max(len, c.length());
    return len;
}

// The scene was handed a raw pointer to this component, so it has to drop it before the memory
// goes.
Animation::~Animation() {
    if (tracked_) {
        if (Scene* s = object().scene()) s->untrack_animation(this);
    }
}

// Without a scene the flag stays false, and the next play tries again.
void Animation::track() {
    if (tracked_) return;
    if (Scene* s = object().scene()) {
        s->track_animation(this);
        tracked_ = true;
    }
}

// The pointer is good until states_ grows or is cleared.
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
        // The length, end and line values in the state were taken from the old clip; play has to
        // take them anew before the new one is sampled.
        s->playing = false;
        refresh_next_end();
        return;
    }
    if (default_clip.empty()) default_clip = name;
    // An object mostly carries its move and often a turn: room for both at once.
    if (states_.empty()) states_.reserve(2);
    State st;
    st.name = std::move(name);
    st.clip = std::move(clip);
    st.layer = layer;
    states_.push_back(std::move(st));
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
    // This also stops the clip itself if it was already running, so playing it again restarts it
    // from the beginning.
    for (auto& other : states_)
        if (other.layer == st->layer) other.playing = false;
    const std::int64_t now = object().scene() ? object().scene()->now() : 0;
    st->playing = true;
    st->start_ms = now;
    st->length = st->clip->length();
    st->wrap = st->clip->wrap;
    // Rounded, not truncated: 0.35f is slightly below 0.35 and would otherwise end at 349 ms
    // instead of 350.
    st->end_ms = now + static_cast<std::int64_t>(std::llround(st->length * 1000.0));
    st->hold = hold_of(*st->clip);
    // Forgets the pose held by an earlier run, so the first sample below is really written.
    st->held = false;
    take_line(*st);
    refresh_next_end();
    track();
    // The first key applies at once, as a clip does on the frame it starts.
    apply(*st, 0.0f);
    return true;
}

bool Animation::play() {
    return play(default_clip);
}

// The object stays where the last sample left it; nothing is rewound.
void Animation::stop() {
    for (auto& s : states_)
        s.playing = false;
    refresh_next_end();
}

void Animation::clear() {
    states_.clear();
    refresh_next_end();
}

bool Animation::is_playing() const {
    return std::any_of(states_.begin(), states_.end(), [](const State& s) { return s.playing; });
}

bool Animation::is_playing(std::string_view name) const {
    const State* s = find(name);
    return s && s->playing;
}

void Animation::refresh_next_end() {
    std::optional<std::int64_t> best;
    for (const auto& s : states_) {
        // A looping clip has no end to wait for.
        if (!s.playing || s.wrap != WrapMode::Once) continue;
        if (!best || s.end_ms < *best) best = s.end_ms;
    }
    // The scene is notified only when the earliest end really changes.
    if (best == next_end_) return;
    next_end_ = best;
    if (tracked_) {
        if (Scene* sc = object().scene()) sc->animation_end_changed();
    }
}

// Position and scale are read first and written back once, so axes without a curve keep their
// present value. When clips on different layers drive the same property, the state later in
// states_ wins.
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

// Leaves line false at the first curve that doesn't fit; values filled in by then are harmless,
// since they are read only when line is true. A clip moving x and z sets bits 0 and 2, so
// line_props is 5.
void Animation::take_line(State& s) {
    s.line = false;
    s.line_props = 0;
    const auto& curves = s.clip->curves;
    if (curves.empty()) return;
    for (const auto& [prop, curve] : curves) {
        const auto& k = curve.keys();
        // Turning is ruled out before the property is used as an index: RotationY is 5, one past
        // the end of the five-element arrays.
        if (prop == AnimProperty::RotationY || k.size() != 2) return;
        if (s.line_props == 0) {
            s.line_t0 = k[0].time;
            s.line_t1 = k[1].time;
        } else if (k[0].time != s.line_t0 || k[1].time != s.line_t1) {
            return;
        }
        const auto i = static_cast<std::size_t>(prop);
        s.line_from[i] = k[0].value;
        s.line_to[i] = k[1].value;
        s.line_props = static_cast<std::uint8_t>(s.line_props | (1u << i));
    }
    s.line = true;
}

void Animation::apply_line(const State& s, float t) {
    // The same arithmetic as Curve::evaluate, so both ways give the same bits.
    std::array<float, 5> v;
    if (t <= s.line_t0) {
        v = s.line_from;
    } else if (t >= s.line_t1 || s.line_t1 - s.line_t0 <= 0) {
        v = s.line_to;
    } else {
        const float f = (t - s.line_t0) / (s.line_t1 - s.line_t0);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = s.line_from[i] + (s.line_to[i] - s.line_from[i]) * f;
    }
    Transform& tr = object().transform();
    // Slots without a bit may hold values from an earlier clip, so the mask decides which results
    // are used.
    const unsigned props = s.line_props;
    auto has = [props](AnimProperty p) { return (props >> static_cast<unsigned>(p)) & 1u; };
    auto at = [&v](AnimProperty p) { return v[static_cast<std::size_t>(p)]; };
    // Bits 0 to 2 are the position axes, and bits 3 and 4 below are the two scale axes.
    if (props & 0b111u) {
        Vec3 pos = tr.local_position();
        if (has(AnimProperty::PositionX)) pos.x = at(AnimProperty::PositionX);
        if (has(AnimProperty::PositionY)) pos.y = at(AnimProperty::PositionY);
        if (has(AnimProperty::PositionZ)) pos.z = at(AnimProperty::PositionZ);
        tr.set_local_position(pos);
    }
    if (props & 0b11000u) {
        Vec3 scale = tr.local_scale();
        if (has(AnimProperty::ScaleX)) scale.x = at(AnimProperty::ScaleX);
        if (has(AnimProperty::ScaleY)) scale.y = at(AnimProperty::ScaleY);
        tr.set_local_scale(scale);
    }
}

void Animation::apply(State& s, float t) {
    Transform& tr = object().transform();
    // Clips that turn the object have a hold of minus infinity, so they are never within it and
    // never skipped.
    const bool within = t <= s.hold;
    // Many moves wait at their first key (a row of objects starts one after another). There
    // each sample writes what the last one wrote; while that is still in place, it is skipped.
    if (within && s.held && same_bits(tr.local_position(), s.held_position) &&
        same_bits(tr.local_scale(), s.held_scale))
        return;
    if (s.line)
        apply_line(s, t);
    else
        apply(*s.clip, t);
    s.held = within;
    // Read back from the transform after writing, so the next comparison notices if something else
    // has moved or scaled the object since.
    if (within) {
        s.held_position = tr.local_position();
        s.held_scale = tr.local_scale();
    }
}

// A one-shot clip that ends here doesn't count as playing, so the result is false when it was the
// last one.
bool Animation::sample(std::int64_t now_ms) {
    bool playing = false;
    bool ended = false;
    for (auto& s : states_) {
        if (!s.playing) continue;
        const float len = s.length;
        if (s.wrap == WrapMode::Once) {
            if (now_ms >= s.end_ms) {
                // The last key's value exactly, then the clip is over.
                apply(s, len);
                s.playing = false;
                ended = true;
                continue;
            }
            apply(s, static_cast<float>(now_ms - s.start_ms) / 1000.0f);
        } else {
            float t = static_cast<float>(now_ms - s.start_ms) / 1000.0f;
            // At 2.5 s a 1 s loop is sampled at 0.5 s. A zero length is left out because fmod by
            // zero gives NaN.
            if (len > 0) t = std::fmod(t, len);
            apply(s, t);
        }
        playing = true;
    }
    // Once after the loop covers all clips that ended in this sample; without it next_end_ would
    // keep naming a time already past.
    if (ended) refresh_next_end();
    return playing;
}

} // namespace engine
