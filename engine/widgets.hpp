#pragma once

#include "engine/object.hpp"

#include <functional>
#include <string>

namespace engine {

// Widgets and drawables are plain components: the game wires their fields and handlers, a
// renderer back end draws them, and headless runs read them back.

struct Sprite final : Component {
    std::string image; // name of a picture the back end knows
    Color color = Color::white();
    int order = 0;
};

// A label drawn in the world (a "3D text") or on the screen overlay.
struct Text final : Component {
    std::string text;
    Color color = Color::white();
    float size = 1.0f;
    bool world = false;
};

struct Image final : Component {
    std::string image;
    Color color = Color::white();
};

struct Button final : Component {
    bool interactable = true;
    std::function<void()> on_click;
    // Taps go through this, so a button that is not clickable ignores them.
    bool click() {
        if (!interactable || !object().active() || !on_click) return false;
        on_click();
        return true;
    }
};

struct Toggle final : Component {
    bool is_on = false;
    std::function<void(bool)> on_change;
    void set(bool on) {
        if (on == is_on) return;
        is_on = on;
        if (on_change) on_change(on);
    }
};

struct Slider final : Component {
    float value = 0, min = 0, max = 1;
    bool whole_numbers = false;
    std::function<void(float)> on_change;
    void set(float v);
};

struct InputField final : Component {
    std::string text;
    std::size_t max_length = 0; // 0: no limit
    std::function<void(const std::string&)> on_change;
    std::function<void(const std::string&)> on_end;
    void set(std::string value);
};

struct ScrollView final : Component {
    float position = 1.0f; // 1 top, 0 bottom
};

} // namespace engine
