/*
 * Draws anti-aliased shapes into a plain RGBA pixel buffer in memory and hands the result over as
 * an SDL surface. Each shape works out how much of a pixel it covers, by signed distance for boxes
 * and circles or by 16 samples for hearts and polygons, and passes that to blend(), which clips to
 * the canvas and mixes the colours. Masks and pasted canvases take the same path with their alpha
 * as coverage. The gradient and the half turn write the buffer directly. Later shapes lie over
 * earlier ones, so the order of the calls matters.
 */
#include "engine/sdl/paint.hpp"

#include <algorithm>
#include <cmath>

namespace engine::sdl {

namespace {

// t must lie in 0..1: 0 keeps a and 1 gives b, and values outside could leave the byte range
// before the cast.
std::uint8_t mix(std::uint8_t a, std::uint8_t b, float t) {
    return static_cast<std::uint8_t>(
        std::lround(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t));
}

// Signed distance from p to a rounded box given by its centre, half size and corner radius.
float rounded_box_distance(float px, float py, float cx, float cy, float hw, float hh, float r) {
    // q is measured from the inner box that remains when the radius is taken off. With half size
    // 10, radius 2 and a point 13 to the right of the centre, qx is 5 and qy is -8, so the result
    // is 5 + 0 - 2 = 3, the distance to the edge.
    const float qx = std::fabs(px - cx) - (hw - r);
    const float qy = std::fabs(py - cy) - (hh - r);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

SDL_Rect box_of(float x, float y, float w, float h) {
    // Starts a pixel early, and the extra 3 makes up for that start and for fractional positions.
    // For x 2.7 and w 4 it covers pixels 1 to 7, while the shape ends at 6.7.
    return {static_cast<int>(std::floor(x)) - 1, static_cast<int>(std::floor(y)) - 1,
            static_cast<int>(std::ceil(w)) + 3, static_cast<int>(std::ceil(h)) + 3};
}

} // namespace

Canvas::Canvas(int width, int height, Rgba fill)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width * height), fill) {}

Rgba Canvas::at(int x, int y) const {
    // There is no range check here, unlike in blend(); the caller must keep x and y inside the
    // canvas.
    return px_[static_cast<std::size_t>(y * w_ + x)];
}

void Canvas::blend(int x, int y, Rgba c, float coverage) {
    // Shapes may reach over the edge of the canvas: what lies outside is dropped here.
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0) return;
    Rgba& d = px_[static_cast<std::size_t>(y * w_ + x)];
    const float sa = static_cast<float>(c.a) / 255.0f * std::min(coverage, 1.0f);
    const float da = static_cast<float>(d.a) / 255.0f;
    // Colours are stored without alpha multiplied in, so the mix uses the new colour's share of
    // the resulting alpha. Opaque paint at half coverage on a transparent pixel gives oa 0.5 and t
    // 1: the full colour at alpha 128, with no dark fringe from the empty pixel.
    const float oa = sa + da * (1 - sa);
    if (oa <= 0) return;
    const float t = sa / oa; // share of the new colour in the result
    d.r = mix(d.r, c.r, t);
    d.g = mix(d.g, c.g, t);
    d.b = mix(d.b, c.b, t);
    d.a = static_cast<std::uint8_t>(std::lround(oa * 255.0f));
}

template <typename Distance> void Canvas::fill_by_distance(Distance dist, Rgba c, SDL_Rect box) {
    const int x0 = std::max(box.x, 0), y0 = std::max(box.y, 0);
    const int x1 = std::min(box.x + box.w, w_), y1 = std::min(box.y + box.h, h_);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // The distance is taken at the pixel's centre and turned into coverage over one pixel:
            // 0.5 outside gives 0, on the edge 0.5, and 0.5 inside gives 1.
            const float d = dist(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            blend(x, y, c, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
}

void Canvas::fill_rounded(float x, float y, float w, float h, float radius, Rgba c) {
    // A radius above half the shorter side would turn the inner box negative; capped, it gives
    // round ends.
    const float r = std::min({radius, w / 2, h / 2});
    fill_by_distance(
        [&](float px, float py) {
            return rounded_box_distance(px, py, x + w / 2, y + h / 2, w / 2, h / 2, r);
        },
        c, box_of(x, y, w, h));
}

void Canvas::stroke_rounded(float x, float y, float w, float h, float radius, float t, Rgba c) {
    const float r = std::min({radius, w / 2, h / 2});
    fill_by_distance(
        [&](float px, float py) {
            const float d = rounded_box_distance(px, py, x + w / 2, y + h / 2, w / 2, h / 2, r);
            // The band lies wholly inside the outline, from d = -t to 0. For t = 4 its middle at d
            // = -2 gives -2, and both borders give 0.
            return std::fabs(d + t / 2) - t / 2;
        },
        c, box_of(x, y, w, h));
}

void Canvas::fill_circle(float cx, float cy, float r, Rgba c) {
    fill_by_distance([&](float px, float py) { return std::hypot(px - cx, py - cy) - r; }, c,
                     box_of(cx - r, cy - r, 2 * r, 2 * r));
}

void Canvas::fill_heart(float cx, float cy, float size, Rgba c) {
    // The classic implicit heart (x^2 + y^2 - 1)^3 - x^2 y^3 <= 0, sampled 4x4 per pixel.
    const float s = size / 2.3f;
    // The curve is about 2.3 units wide, hence the divisor above. Below, v is negated because the
    // curve's y points up, and 0.15 is added since it reaches further above its origin than below.
    const SDL_Rect box = box_of(cx - size / 2, cy - size / 2, size, size);
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.h, h_); ++y)
        for (int x = std::max(box.x, 0); x < std::min(box.x + box.w, w_); ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float u =
                        (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4 - cx) / s;
                    const float v =
                        -(static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4 - cy) / s +
                        0.15f;
                    const float a = u * u + v * v - 1;
                    if (a * a * a - u * u * v * v * v <= 0) ++inside;
                }
            blend(x, y, c, static_cast<float>(inside) / 16.0f);
        }
}

void Canvas::fill_polygon(const std::vector<Point>& pts, Rgba c) {
    if (pts.size() < 3) return;
    float minx = pts[0].x, maxx = pts[0].x, miny = pts[0].y, maxy = pts[0].y;
    for (const auto& p : pts) {
        minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
    auto inside = [&](float px, float py) {
        bool in = false;
        // Counts the edges crossed by a ray to the right; an odd number means inside. j starts at
        // the last point, which closes the outline. The one-sided y test counts a shared corner
        // once and skips level edges, so b.y - a.y is never 0 in the division.
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const Point& a = pts[i];
            const Point& b = pts[j];
            if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x)
                in = !in;
        }
        return in;
    };
    const SDL_Rect box = box_of(minx, miny, maxx - minx, maxy - miny);
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.h, h_); ++y)
        for (int x = std::max(box.x, 0); x < std::min(box.x + box.w, w_); ++x) {
            int n = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    n += inside(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4,
                                static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4);
            blend(x, y, c, static_cast<float>(n) / 16.0f);
        }
}

void Canvas::vertical_gradient(Rgba top, Rgba bottom) {
    for (int y = 0; y < h_; ++y) {
        // A canvas one row high takes the top colour, as the division would be by zero.
        const float t = h_ > 1 ? static_cast<float>(y) / static_cast<float>(h_ - 1) : 0;
        const Rgba c{mix(top.r, bottom.r, t), mix(top.g, bottom.g, t), mix(top.b, bottom.b, t),
                     mix(top.a, bottom.a, t)};
        for (int x = 0; x < w_; ++x)
            px_[static_cast<std::size_t>(y * w_ + x)] = c;
    }
}

void Canvas::draw_mask(const SDL_Surface& mask, float cx, float cy, Rgba c) {
    // Rounding to whole pixels keeps the mask's pixels aligned with the canvas, so the glyph edges
    // are not resampled.
    const int ox = static_cast<int>(std::lround(cx - static_cast<float>(mask.w) / 2));
    const int oy = static_cast<int>(std::lround(cy - static_cast<float>(mask.h) / 2));
    // The mask is ARGB8888, as Fonts::render gives it: alpha is the top byte.
    const auto* pixels = static_cast<const std::uint8_t*>(mask.pixels);
    for (int y = 0; y < mask.h; ++y) {
        // Rows are stepped by pitch, which may be larger than four bytes per pixel times the
        // width.
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + y * mask.pitch);
        for (int x = 0; x < mask.w; ++x)
            if (const std::uint32_t a = row[x] >> 24)
                blend(ox + x, oy + y, c, static_cast<float>(a) / 255.0f);
    }
}

void Canvas::rotate_half_turn() {
    // Reversing the row-major buffer sends pixel (x, y) to (w - 1 - x, h - 1 - y), which is a turn
    // by 180 degrees and not a mirror image.
    std::reverse(px_.begin(), px_.end());
}

void Canvas::paste(const Canvas& other, int x, int y) {
    for (int j = 0; j < other.h_; ++j)
        for (int i = 0; i < other.w_; ++i) {
            const Rgba s = other.at(i, j);
            // The source alpha goes in as coverage, so the colour is passed as opaque; otherwise
            // alpha would count twice.
            blend(x + i, y + j, {s.r, s.g, s.b, 255}, static_cast<float>(s.a) / 255.0f);
        }
}

Owned<SDL_Surface> Canvas::to_surface() const {
    // RGBA32 means the bytes r, g, b, a in memory order on any platform, which matches Rgba, so
    // whole rows can be copied.
    Owned<SDL_Surface> s(SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_RGBA32));
    if (!s) throw SdlError("cannot make a picture surface");
    for (int y = 0; y < h_; ++y)
        SDL_memcpy(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch,
                   &px_[static_cast<std::size_t>(y * w_)], static_cast<std::size_t>(w_) * 4);
    return s;
}

} // namespace engine::sdl
