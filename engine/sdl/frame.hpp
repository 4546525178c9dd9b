#pragma once

#include "engine/scene.hpp"
#include "engine/sdl/art.hpp"
#include "engine/sdl/fonts.hpp"

#include <map>
#include <optional>
#include <vector>

namespace engine::sdl {

// Where the 16:9 view lies in the window's drawing area (output pixels, high-DPI aware).
struct View {
    SDL_FRect viewport{0, 0, 1280, 720};

    static View fit(int output_width, int output_height);
    float world_scale() const;  // output pixels per world unit
    float canvas_scale() const; // output pixels per canvas pixel
    SDL_FPoint world_to_screen(float x, float y) const;
};

// A sprite as drawn: centre and the two edge vectors of its quad, in output pixels, already
// turned so that the picture reads the right way round; `picture` is the side that shows.
struct Quad {
    SDL_FPoint centre{};
    SDL_FPoint u{}, v{}; // along the picture's width (to the right) and height (downwards)
    const Picture* picture = nullptr;
    bool upright() const; // u and v at right angles: drawable as a rotated rectangle
    bool contains(float x, float y) const;
};

struct WorldItem {
    GameObject* object = nullptr;
    bool text = false;
    float z = 0;
    int order = 0;
    std::size_t seq = 0;
    Quad quad;       // sprites; for texts only the centre
    float scale = 1; // world texts: output pixels per world unit times the object's scale
};

struct UiItem {
    GameObject* object = nullptr;
    SDL_FRect rect{};              // output pixels
    float scale = 1;               // output pixels per canvas pixel, times the objects' scales
    std::optional<SDL_FRect> clip; // inside a scroll view
    bool in_scroll = false;
};

// One frame's layout of a scene: what is drawn where, back to front. Taps are resolved on it.
struct Frame {
    View view;
    std::vector<WorldItem> world;
    std::vector<UiItem> ui;
    // For each scroll view: how many output pixels its content is taller than the view.
    std::map<const GameObject*, float> scroll_overflow;

    const UiItem* find(const GameObject* object) const;
};

Frame layout(const Scene& scene, const View& view, const Pictures& pictures, Fonts& fonts);

// The widget (Button, Toggle, Slider, InputField, ScrollView) a tap at that point reaches: the
// topmost screen rectangle that takes taps, then up its parents to the first widget; world
// sprites with a Button come after the screen. Null when nothing takes it or a plain image
// lies on top.
GameObject* hit_test(const Frame& frame, float x, float y);
bool is_widget(const GameObject& object);

// Pixel size of a screen Text's font and its lines, as the frame draws them.
struct TextLayout {
    int px = 0;
    std::vector<std::string> lines;
    int line_height = 0;
    float height() const {
        return static_cast<float>(line_height) * static_cast<float>(lines.size());
    }
};
TextLayout layout_text(Fonts& fonts, const std::string& text, float size, float scale, bool bold,
                       float max_width, float max_height, bool shrink);

} // namespace engine::sdl
