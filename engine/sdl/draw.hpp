#pragma once

#include "engine/math.hpp"
#include "engine/sdl/art.hpp"
#include "engine/sdl/fonts.hpp"
#include "engine/sdl/frame.hpp"
#include "engine/ui_layout.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

namespace engine::sdl {

// What the player is doing with the widgets right now, as drawn.
struct WidgetState {
    const GameObject* pressed = nullptr;
    const GameObject* editing = nullptr;
    bool caret = false;
};

// Where a world text's lines go: around its object's point; none when nothing is drawn.
struct WorldTextLayout {
    TextLayout text;
    SDL_FRect rect{};
};
std::optional<WorldTextLayout> layout_world_text(Fonts& fonts, const WorldItem& item);

// Draws a laid-out frame with SDL's renderer; keeps the drawn lines of text between frames.
class DrawContext {
public:
    // `software`: keep copies of pictures scaled to the sizes they are drawn at, since the
    // software renderer scales (with blending) far slower than it copies.
    DrawContext(SDL_Renderer* renderer, const Pictures& pictures, Fonts& fonts, bool software);
    // With an area, only the pixels inside it are drawn again; the rest stays as it was.
    void draw(const Frame& frame, const WidgetState& state,
              const std::optional<SDL_Rect>& area = std::nullopt);

    // Where drawing starts: everything before the last opaque picture that covers the whole
    // of `view` (the table, a page's background) lies hidden under it.
    struct Start {
        std::size_t world = 0, ui = 0;
        bool covered = false;
    };
    Start start_of(const Frame& frame, const SDL_FRect& view) const;

    // Rows [top, bottom) of a picture in which every pixel is opaque.
    struct Rows {
        int top = 0, bottom = 0;
    };

private:
    // The rows of a picture that are opaque all across, as a texture of their own.
    struct Solid {
        Rows rows;
        Owned<SDL_Texture> texture; // null when there are too few such rows or all are
    };
    struct Scaled {
        Owned<SDL_Texture> texture;
        Solid solid;
        std::uint64_t used = 0;
    };
    struct Line {
        Owned<SDL_Texture> texture;
        int w = 0, h = 0;
        std::uint64_t used = 0;
    };
    void sprite(const WorldItem& item);
    void world_text(const WorldItem& item);
    void screen(const UiItem& item, const WidgetState& state);
    void picture(const Picture& pic, const SDL_FRect& dst, const Color& tint, float scale);
    void fill(const SDL_FRect& dst, const Color& colour);
    // Limits drawing to the view and, when given, to that area too.
    void clip_to(const std::optional<SDL_FRect>& area);
    void lines(const TextLayout& tl, const SDL_FRect& rect, TextAlign align, bool bold,
               const Color& colour, float pad);
    const Line* line(const std::string& text, int px, bool bold);
    // A copy of the picture at that pixel size (corners kept at `border` pixels); null when
    // it cannot be made.
    const Scaled* scaled(const Picture& pic, int w, int h, int border);
    Solid solid_part(bool opaque, const SDL_Surface& pixels);
    const Solid& solid_part_of(const Picture& pic);
    void copy(const Picture& pic, const SDL_FRect& dst, const Color& tint, float border);
    // Whether the item is drawn as an opaque picture over every pixel of `view`.
    bool hides(const WorldItem& item, const SDL_FRect& view) const;
    bool hides(const UiItem& item, const SDL_FRect& view) const;
    const Picture* widget_part(const char* name) const { return pictures_.find(name); }

    SDL_Renderer* renderer_;
    const Pictures& pictures_;
    Fonts& fonts_;
    std::unordered_map<std::string, Line> lines_;
    bool software_;
    std::map<std::tuple<const Picture*, int, int, int>, Scaled> scaled_;
    std::unordered_map<const Picture*, Solid> solid_;
    std::uint64_t frame_ = 0;
    SDL_FRect view_{};
};

} // namespace engine::sdl
