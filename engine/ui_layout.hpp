#pragma once

#include "engine/object.hpp"

namespace engine {

// Where things go on the screen.
//
// The world (sprites, world texts) is seen by an orthographic camera that looks along +z: a
// smaller z is nearer and drawn on top. The camera shows exactly the rectangle below, 16:9, and
// the back end fits it into the window with its aspect kept (bars fill the rest). At the
// 1280x720 reference window one world unit is 72 pixels.
inline constexpr float kWorldHeight = 10.0f;
inline constexpr float kWorldWidth = kWorldHeight * 16.0f / 9.0f; // about 17.78
inline constexpr float kWorldLeft = -kWorldWidth / 2, kWorldRight = kWorldWidth / 2;
inline constexpr float kWorldBottom = -kWorldHeight / 2, kWorldTop = kWorldHeight / 2;

// Screen widgets are laid out on a reference canvas of 1280x720 pixels (x right, y down) that
// covers the same 16:9 area as the world and is scaled with it.
inline constexpr float kCanvasWidth = 1280.0f;
inline constexpr float kCanvasHeight = 720.0f;

// A text of size 1 is this tall: in world units for world texts, in canvas pixels on the screen.
inline constexpr float kTextHeightWorld = 0.5f;
inline constexpr float kTextHeightCanvas = 36.0f;

struct Vec2 {
    float x = 0, y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

enum class TextAlign { Left, Center, Right };

// Gives an object a rectangle on the screen; with it the object's Image, Text and widgets are
// drawn there instead of in the world. The rectangle is placed in its parent's rectangle (the
// canvas for an object without a rectangle above it):
//   - `anchor` is a point of the parent's rectangle as fractions (0,0 top left, 1,1 bottom right);
//   - the point `pivot` of this rectangle (same fractions) sits at anchor + `offset` (canvas px);
//   - `size` in canvas pixels; `fill` makes the rectangle cover the parent's instead.
// The object's local scale (x, y) scales the rectangle and everything below it about the pivot,
// so a page shown at scale 1.234568 is larger and one at scale 0 is gone. An object without a
// rectangle between two that have one passes its parent's rectangle on, scaled by its own scale.
struct RectTransform : Component {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 offset{};
    Vec2 size{160.0f, 48.0f};
    bool fill = false;
    // Whether a tap on this rectangle stops here (with an Image or a widget). Off for decoration
    // that lies over a button.
    bool raycast = true;
    // For a Text on this object: horizontal alignment and weight. Lines wrap at the rectangle's
    // width; a text that does not fit is made smaller (down to half size), except inside a
    // ScrollView, where the rectangle grows downwards instead.
    TextAlign align = TextAlign::Center;
    bool bold = false;
};

} // namespace engine
