#pragma once

#include "engine/object.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AnimProperty { PositionX, PositionY, PositionZ, ScaleX, ScaleY, RotationY };
enum class WrapMode { Once, Loop };

struct Keyframe {
    float time; // seconds
    float value;
};

// Linear between keys; before the first key the first value, after the last key the last value.
class Curve {
public:
    Curve() = default;
    explicit Curve(std::vector<Keyframe> keys);
    static Curve linear(float t0, float v0, float t1, float v1) {
        return Curve({{t0, v0}, {t1, v1}});
    }
    // Two keys, in place: a curve that is set again and again keeps its storage.
    void set_linear(float t0, float v0, float t1, float v1);
    void add_key(float time, float value);
    float evaluate(float t) const;
    float length() const { return keys_.empty() ? 0.0f : keys_.back().time; }
    const std::vector<Keyframe>& keys() const { return keys_; }

private:
    std::vector<Keyframe> keys_;
};

struct AnimationClip {
    std::string name;
    bool legacy = true;
    WrapMode wrap = WrapMode::Once;
    std::vector<std::pair<AnimProperty, Curve>> curves;

    void set_curve(AnimProperty property, Curve curve);
    // The curve of a property, made empty when the clip has none yet.
    Curve& curve(AnimProperty property);
    float length() const;
};

// The legacy animation component: clips added under names, played by name, layered.
class Animation final : public Component {
public:
    Animation() = default;
    ~Animation() override;

    bool play_automatically = true;
    // The clip `play()` without a name plays.
    std::string default_clip;

    void add_clip(std::shared_ptr<const AnimationClip> clip, std::string name, int layer = 0);
    void set_layer(std::string_view name, int layer);
    bool has_clip(std::string_view name) const;
    std::size_t clip_count() const { return states_.size(); }
    // Starts the clip now, stopping whatever else plays on its layer. False when there is no such
    // clip.
    bool play(std::string_view name);
    bool play();
    void stop();
    void clear(); // removes every clip
    bool is_playing() const;
    bool is_playing(std::string_view name) const;

    // Called by the scene: the earliest end of a clip that plays once, and sampling at a time.
    std::optional<std::int64_t> next_end() const { return next_end_; }
    // False once nothing plays any more: the scene then stops sampling it until it plays again.
    bool sample(std::int64_t now_ms);
    void untracked() { tracked_ = false; }

private:
    struct State {
        std::string name;
        std::shared_ptr<const AnimationClip> clip;
        int layer = 0;
        bool playing = false;
        std::int64_t start_ms = 0;
        std::int64_t end_ms = 0;
        // Taken when the clip starts: a clip is not changed while it plays.
        float length = 0;
        WrapMode wrap = WrapMode::Once;
        // Up to this clip time every curve keeps its first value. Minus infinity when the clip
        // turns the object: those samples are always applied.
        float hold = 0;
        // Set after a sample within the hold: the local position and scale it left. While they
        // are still there, the next sample within the hold would write them again.
        bool held = false;
        Vec3 held_position;
        Vec3 held_scale;
        // A move: every curve a straight line between the same two key times, no turn. Such a
        // clip is sampled from these values, without walking its curves.
        bool line = false;
        std::uint8_t line_props = 0; // bit per AnimProperty
        float line_t0 = 0, line_t1 = 0;
        std::array<float, 5> line_from{}, line_to{};
    };
    State* find(std::string_view name);
    const State* find(std::string_view name) const;
    void apply(const AnimationClip& clip, float t);
    void apply(State& s, float t);
    void apply_line(const State& s, float t);
    static void take_line(State& s);
    void track();
    void refresh_next_end();

    std::vector<State> states_;
    // Kept up to date on every change: the scene asks for it before every event.
    std::optional<std::int64_t> next_end_;
    bool tracked_ = false;
};

} // namespace engine
