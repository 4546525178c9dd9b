#pragma once

#include "engine/sdl/handles.hpp"

#include <cstdint>
#include <vector>

namespace engine::sdl {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Point {
    float x = 0, y = 0;
};

// A small anti-aliased painter on a pixel buffer, used to make a program's pictures at start-up.
// Coordinates are pixels with (0,0) the top left corner of the first pixel.
class Canvas {
public:
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 0});

    int width() const { return w_; }
    int height() const { return h_; }
    Rgba at(int x, int y) const;

    // Paints colour `c` over the pixel with the given coverage 0..1.
    void blend(int x, int y, Rgba c, float coverage);
    void fill_rounded(float x, float y, float w, float h, float radius, Rgba c);
    void stroke_rounded(float x, float y, float w, float h, float radius, float thickness, Rgba c);
    void fill_circle(float cx, float cy, float r, Rgba c);
    void fill_heart(float cx, float cy, float size, Rgba c);
    void fill_polygon(const std::vector<Point>& points, Rgba c);
    void vertical_gradient(Rgba top, Rgba bottom);
    // Paints the coverage (alpha) of `mask` in colour `c`, with the mask's centre at (cx, cy).
    void draw_mask(const SDL_Surface& mask, float cx, float cy, Rgba c);
    void rotate_half_turn();
    // Copies the rectangle of `other` into this canvas at (x, y), blending.
    void paste(const Canvas& other, int x, int y);

    Owned<SDL_Surface> to_surface() const;

private:
    template <typename Distance> void fill_by_distance(Distance d, Rgba c, SDL_Rect box);

    int w_, h_;
    std::vector<Rgba> px_;
};

} // namespace engine::sdl
