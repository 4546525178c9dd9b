#pragma once

#include "engine/math.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Scene;
class Clock;
class GameObject;

// The keys InputEvent::key names: a printable key is its character (a letter in lower case),
// the others are named here, and a key without a name is `none`. The numbers are the ones SDL
// gives the same keys, so key codes written down as numbers keep their meaning.
namespace key {
enum Name : int {
    none = 0,
    tab = '\t',
    enter = '\r',
    space = ' ',
    right = 0x4000004F,
    left = 0x40000050,
    down = 0x40000051,
    up = 0x40000052,
    pad_enter = 0x40000058,
};
} // namespace key

// What the player did since the last frame, in the back end's terms.
struct InputEvent {
    enum class Kind { Tap, Key, Back, Quit };
    Kind kind = Kind::Tap;
    float x = 0, y = 0;  // window pixels for a tap
    std::string target;  // a widget's object name, when the tap names one
    int key = key::none; // see engine::key
};

class Audio {
public:
    virtual ~Audio() = default;
    // Registers the clip `name`: 16-bit mono samples, `rate` a second.
    virtual void add(const std::string& name, std::span<const std::int16_t> samples, int rate) = 0;
    virtual void play(const std::string& clip, const Vec3& at) = 0;
};

// The narrow seam between the engine and a window: headless and SDL both implement it.
class Backend {
public:
    virtual ~Backend() = default;
    virtual void poll(std::vector<InputEvent>& out) = 0;
    virtual void render(const Scene& scene) = 0;
    // Blocks until the engine's clock reaches `ms` or input arrives; a headless back end returns.
    virtual void wait_until(std::int64_t ms, const Clock& clock) = 0;
    virtual Audio& audio() = 0;
    // Whether that shown widget lies where a person could tap it; a back end that draws knows
    // its view, one that does not takes every shown widget as reachable.
    virtual bool reachable(const Scene&, const GameObject&) { return true; }
};

class NullAudio final : public Audio {
public:
    void add(const std::string&, std::span<const std::int16_t>, int) override {}
    void play(const std::string&, const Vec3&) override { ++played; }
    std::uint64_t played = 0;
};

class HeadlessBackend final : public Backend {
public:
    void poll(std::vector<InputEvent>& out) override {
        for (auto& e : queued)
            out.push_back(std::move(e));
        queued.clear();
    }
    void render(const Scene&) override { ++frames; }
    void wait_until(std::int64_t, const Clock&) override {}
    Audio& audio() override { return audio_; }

    std::vector<InputEvent> queued;
    std::uint64_t frames = 0;
    NullAudio audio_;
};

} // namespace engine
