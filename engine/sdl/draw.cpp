/*
 * Draws one frame through SDL: the world items in order, then the screen widgets over them,
 * clipped to the view or to the area being redrawn. draw() first finds the last opaque picture
 * covering that region and skips what lies below it, then hands each item to sprite(),
 * world_text() or screen(). On the software path pictures go through copy(), which uses textures
 * scaled in advance and splits off their opaque rows; otherwise the renderer scales them. Scaled
 * pictures and rendered lines of text are cached, stamped with the frame counter and dropped once
 * they have gone unused for a while.
 */
#include "engine/sdl/draw.hpp"

#include "engine/widgets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace engine::sdl {

namespace {

// Clamped before scaling, so values out of range saturate instead of wrapping: 1.2 gives 255, and
// 0.5 gives 127.5, rounded to 128.
std::uint8_t u8(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
SDL_Color sdl_colour(const Color& c) {
    return {u8(c.r), u8(c.g), u8(c.b), u8(c.a)};
}

// The modulation stays on the texture until it is set again, and cached textures are shared
// between items, so it has to be set before each copy.
void tint(SDL_Texture* t, const Color& c) {
    SDL_SetTextureColorMod(t, u8(c.r), u8(c.g), u8(c.b));
    SDL_SetTextureAlphaMod(t, u8(c.a));
}

float length(SDL_FPoint p) {
    return std::hypot(p.x, p.y);
}

// Rectangles that do not meet give a size of zero, not a negative one: x ranges 0 to 10 and 20 to
// 30 give x 20, width 0.
SDL_FRect intersect(const SDL_FRect& a, const SDL_FRect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Rounds outwards, so a partly covered pixel counts as covered: x 1.2 with width 3 ends at 4.2 and
// becomes pixels 1 to 5, width 4.
SDL_Rect pixels(const SDL_FRect& r) {
    const int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
    return {x0, y0, static_cast<int>(std::ceil(r.x + r.w)) - x0,
            static_cast<int>(std::ceil(r.y + r.h)) - y0};
}

// The whole pixels a picture is copied to, as the software path rounds its rectangle.
SDL_Rect rounded(const SDL_FRect& r) {
    // The edges are rounded, not the size, so rectangles that share an edge still meet without a
    // gap. With x 0.4 and width 10.2 the right edge 10.6 becomes 11, a width of 11 where rounding
    // the width alone would give 10.
    const int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    return {x0, y0, static_cast<int>(std::lround(r.x + r.w)) - x0,
            static_cast<int>(std::lround(r.y + r.h)) - y0};
}

// Equal edges count as covered.
bool covers(const SDL_Rect& outer, const SDL_Rect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.w >= inner.x + inner.w &&
           outer.y + outer.h >= inner.y + inner.h;
}

// The longest run of rows whose every pixel is opaque.
DrawContext::Rows solid_rows(const SDL_Surface& s) {
    // A run's top is its first row and its bottom the row after its last. If 48 rows have
    // see-through pixels in the first and last 8, the answer is 8 to 40. Of equally long runs the
    // first wins.
    DrawContext::Rows best, run;
    for (int y = 0; y < s.h; ++y) {
        // Rows are stepped by the pitch in bytes, since SDL may pad a row beyond its pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(s.pixels) + y * s.pitch);
        const bool solid = std::all_of(row, row + s.w, [](std::uint32_t p) {
            return (p & 0xff000000u) == 0xff000000u; // ARGB8888: alpha is the top byte
        });
        if (!solid) {
            // The next run can start only below this row; it stays empty until a solid row extends
            // it.
            run = {y + 1, y + 1};
            continue;
        }
        run.bottom = y + 1;
        if (run.bottom - run.top > best.bottom - best.top) best = run;
    }
    return best;
}

constexpr Color kFieldInk{0.1f, 0.1f, 0.12f, 1};

// Fewer opaque rows are not worth a copy of their own.
constexpr int kWorthSplitting = 8;

} // namespace

DrawContext::DrawContext(SDL_Renderer* renderer, const Pictures& pictures, Fonts& fonts,
                         bool software)
    : renderer_(renderer), pictures_(pictures), fonts_(fonts), software_(software) {}

// Gives the picture stretched to w by h pixels, making it on first use. The border is part of the
// key because the same size with another border is a different image. Null when SDL fails; a
// failure is not cached, so the next call tries again.
const DrawContext::Scaled* DrawContext::scaled(const Picture& pic, int w, int h, int border) {
    auto key = std::make_tuple(&pic, w, h, border);
    auto it = scaled_.find(key);
    if (it == scaled_.end()) {
        // In the source's own format, which the stretch needs and which lets solid_rows() find
        // alpha in the top byte.
        Owned<SDL_Surface> out(
            SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, pic.surface->format->format));
        if (!out) return nullptr;
        const int b = pic.border;
        bool ok = true;
        if (border > 0 && b > 0) {
            // The cuts in the source use the picture's own border, those in the copy the requested
            // one. A 96 pixel wide picture with border 16, stretched to 200 with border 24, is cut
            // at 0, 16, 80, 96 and placed at 0, 24, 176, 200: the middle stretches from 64 to 152.
            const std::array<int, 4> sx{0, b, pic.width - b, pic.width},
                sy{0, b, pic.height - b, pic.height};
            const std::array<int, 4> dx{0, border, w - border, w}, dy{0, border, h - border, h};
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t i = 0; i < 3; ++i) {
                    SDL_Rect src{sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]};
                    SDL_Rect to{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
                    // A piece without area is left out and does not count as a failure.
                    if (src.w > 0 && src.h > 0 && to.w > 0 && to.h > 0)
                        ok = ok &&
                             SDL_SoftStretchLinear(pic.surface.get(), &src, out.get(), &to) == 0;
                }
        } else {
            ok = SDL_SoftStretchLinear(pic.surface.get(), nullptr, out.get(), nullptr) == 0;
        }
        Owned<SDL_Texture> tex(ok ? SDL_CreateTextureFromSurface(renderer_, out.get()) : nullptr);
        if (!tex) return nullptr;
        SDL_SetTextureBlendMode(tex.get(), pic.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        Scaled sc{std::move(tex), solid_part(pic.opaque, *out), 0};
        it = scaled_.emplace(key, std::move(sc)).first;
    }
    // Marks the entry as used in this frame, whether found or just made, so that draw() keeps it.
    it->second.used = frame_;
    return &it->second;
}

// Cuts the longest band of opaque rows out of the pixels into a texture of its own. Callers must
// test the texture, not the rows: it stays null for a picture that is opaque throughout, for a
// band too thin to pay off and when SDL fails, and the picture is then drawn in one piece.
DrawContext::Solid DrawContext::solid_part(bool opaque, const SDL_Surface& pixels) {
    Solid s;
    if (opaque) return s;
    s.rows = solid_rows(pixels);
    const int n = s.rows.bottom - s.rows.top;
    if (n < kWorthSplitting) return s;
    // A texture of its own, always copied without blending: switching one texture between
    // blending and copying makes SDL work out its blitter again at every switch.
    s.texture.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                      pixels.w, n));
    // The upload starts at the band's first row, so row 0 of the new texture is row `top` of the
    // picture.
    if (!s.texture || SDL_UpdateTexture(s.texture.get(), nullptr,
                                        static_cast<const std::uint8_t*>(pixels.pixels) +
                                            s.rows.top * pixels.pitch,
                                        pixels.pitch) != 0) {
        s.texture.reset();
        return s;
    }
    SDL_SetTextureBlendMode(s.texture.get(), SDL_BLENDMODE_NONE);
    return s;
}

// The band at the picture's natural size, kept by the picture's address. An empty result is kept
// too, so the pixels are scanned once per picture; draw() never drops these entries.
const DrawContext::Solid& DrawContext::solid_part_of(const Picture& pic) {
    auto it = solid_.find(&pic);
    if (it == solid_.end()) it = solid_.emplace(&pic, solid_part(pic.opaque, *pic.surface)).first;
    return it->second;
}

void DrawContext::copy(const Picture& pic, const SDL_FRect& dst, const Color& colour,
                       float border) {
    // From here on only whole pixels count. The size must match the texture exactly, since the
    // band rows are used as offsets in both the texture and the destination.
    const SDL_Rect to = rounded(dst);
    const int w = to.w, h = to.h;
    if (w <= 0 || h <= 0) return;
    SDL_Texture* tex = nullptr;
    const Solid* solid = nullptr;
    // At its natural size without a border the picture's own texture serves. Anything else needs a
    // stretched copy, up to 4096 pixels a side; beyond that, or when the copy fails, nothing is
    // drawn.
    if (w == pic.width && h == pic.height && border <= 0) {
        tex = pic.texture.get();
        solid = &solid_part_of(pic);
    } else if (w <= 4096 && h <= 4096) {
        if (const Scaled* s = scaled(pic, w, h, static_cast<int>(std::lround(border)))) {
            tex = s->texture.get();
            solid = &s->solid;
        }
    }
    if (!tex) return;
    tint(tex, colour);
    // Opaque pixels at full alpha are copied without blending, the fastest way there is: a
    // rounded picture is opaque but for the rows of its corners, and only those rows are
    // blended.
    const SDL_BlendMode whole =
        pic.opaque && colour.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    // The same texture may last have been drawn with another alpha, so its mode is checked at each
    // draw but set only when it differs.
    if (SDL_BlendMode now{}; SDL_GetTextureBlendMode(tex, &now) == 0 && now != whole)
        SDL_SetTextureBlendMode(tex, whole);
    // A fading picture must be blended throughout, as copying without blending would ignore its
    // alpha.
    if (colour.a < 1 || !solid->texture) {
        SDL_RenderCopy(renderer_, tex, nullptr, &to);
        return;
    }
    // Three bands that meet without overlapping. With 48 rows, solid from 8 to 40, rows 0 to 7 and
    // 40 to 47 are blended and the 32 between are copied.
    const Rows& r = solid->rows;
    if (r.top > 0) {
        const SDL_Rect src{0, 0, w, r.top}, out{to.x, to.y, w, r.top};
        SDL_RenderCopy(renderer_, tex, &src, &out);
    }
    if (r.bottom < h) {
        const SDL_Rect src{0, r.bottom, w, h - r.bottom},
            out{to.x, to.y + r.bottom, w, h - r.bottom};
        SDL_RenderCopy(renderer_, tex, &src, &out);
    }
    // The band is a separate texture with its own modulation; without this it would show the
    // colour of an earlier draw.
    tint(solid->texture.get(), colour);
    const SDL_Rect middle{to.x, to.y + r.top, w, r.bottom - r.top};
    SDL_RenderCopy(renderer_, solid->texture.get(), nullptr, &middle);
}

// True when the sprite alone paints every pixel of the view, so that what is drawn before it can
// be left out. A doubtful case must answer false: that only costs time, while a wrong true would
// leave stale pixels.
bool DrawContext::hides(const WorldItem& item, const SDL_FRect& view) const {
    // Only the software path copies a picture to exactly these whole pixels.
    const Quad& q = item.quad;
    if (!software_ || item.text || !q.picture || !q.picture->opaque || !q.upright()) return false;
    const auto* s = item.object->get<Sprite>();
    const float w = length(q.u), h = length(q.v);
    if (!s || s->color.a < 1 || w < 0.5f || h < 0.5f) return false;
    // The same limit of 0.01 degrees as in sprite(): beyond it the sprite is drawn rotated, not
    // copied to these whole pixels.
    if (std::fabs(std::atan2(q.u.y, q.u.x) * 180.0 / std::numbers::pi) >= 0.01) return false;
    return covers(rounded({q.centre.x - w / 2, q.centre.y - h / 2, w, h}), pixels(view));
}

// A clipped widget never counts, as its clip may cut the picture short. Only a named picture can
// hide the rest; a plain coloured Image has no picture and answers false.
bool DrawContext::hides(const UiItem& item, const SDL_FRect& view) const {
    const auto* image = item.object->get<Image>();
    if (!software_ || item.clip || !image || image->color.a < 1) return false;
    if (item.rect.w < 1 || item.rect.h < 1) return false;
    const Picture* pic = pictures_.find(image->image);
    return pic && pic->opaque && covers(rounded(item.rect), pixels(view));
}

// Searches backwards, widgets before world items, because the last thing drawn is on top. If
// widget 2 covers the view over 30 world items, the answer is world 30, ui 2: no world item is
// drawn and the widgets start at 2. A covering world item still leaves all widgets to draw.
DrawContext::Start DrawContext::start_of(const Frame& frame, const SDL_FRect& view) const {
    for (std::size_t i = frame.ui.size(); i-- > 0;)
        if (hides(frame.ui[i], view)) return {frame.world.size(), i, true};
    for (std::size_t i = frame.world.size(); i-- > 0;)
        if (hides(frame.world[i], view)) return {i, 0, true};
    return {};
}

void DrawContext::draw(const Frame& frame, const WidgetState& state,
                       const std::optional<SDL_Rect>& area) {
    // Advanced before any drawing, since the caches stamp their entries with it.
    ++frame_;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const SDL_FRect& vp = frame.view.viewport;
    // Clearing the whole output is needed only when the view leaves some of it bare, and must not
    // happen when just an area is redrawn, as the rest of the output is kept.
    if (!area &&
        (vp.x > 0 || vp.y > 0 || vp.w < static_cast<float>(ow) || vp.h < static_cast<float>(oh))) {
        SDL_SetRenderDrawColor(renderer_, 10, 10, 14, 255); // the bars beside the view
        SDL_RenderClear(renderer_);
    }
    // Nothing of the world spills into the bars beside a view that does not fill the window,
    // nor out of the area being drawn again.
    view_ = vp;
    if (area) {
        view_ = intersect(vp, {static_cast<float>(area->x), static_cast<float>(area->y),
                               static_cast<float>(area->w), static_cast<float>(area->h)});
        // The area lies wholly outside the view.
        if (view_.w <= 0 || view_.h <= 0) return;
    }
    // Relies on view_ being set above: without an area of its own, clip_to() clips to the view.
    clip_to(std::nullopt);
    // Whatever lies under an opaque picture that covers the whole view (the table, the menu's
    // background) cannot show: drawing starts with the last such picture.
    const Start start = start_of(frame, view_);
    if (!start.covered) fill(view_, {24 / 255.0f, 30 / 255.0f, 40 / 255.0f, 1});
    for (std::size_t i = start.world; i < frame.world.size(); ++i)
        frame.world[i].text ? world_text(frame.world[i]) : sprite(frame.world[i]);
    for (std::size_t i = start.ui; i < frame.ui.size(); ++i)
        screen(frame.ui[i], state);
    // The clip belongs to the renderer and would otherwise cut whatever is drawn after this.
    SDL_RenderSetClipRect(renderer_, nullptr);
    // Lines of text are swept only every 60 frames. One last used in frame 100 may go once the
    // counter passes 220, so it goes in frame 240.
    if (frame_ % 60 == 0)
        std::erase_if(lines_, [&](const auto& kv) { return kv.second.used + 120 < frame_; });
    // Sizes of a turning or growing sprite are drawn once each: they go soon.
    std::erase_if(scaled_, [&](const auto& kv) { return kv.second.used + 30 < frame_; });
}

// An upright quad is drawn as a rectangle, turned if need be; any other shape goes out as two
// textured triangles. Sprites under half a pixel along either side are skipped.
void DrawContext::sprite(const WorldItem& item) {
    const Quad& q = item.quad;
    if (!q.picture || length(q.u) < 0.5f || length(q.v) < 0.5f) return;
    const auto* s = item.object->get<Sprite>();
    SDL_Texture* tex = q.picture->texture.get();
    tint(tex, s->color);
    if (q.upright()) {
        const float w = length(q.u), h = length(q.v);
        const SDL_FRect dst{q.centre.x - w / 2, q.centre.y - h / 2, w, h};
        // The angle of the quad's u side. With y pointing down, a positive angle is clockwise,
        // which is also how SDL_RenderCopyExF turns.
        const double angle = std::atan2(q.u.y, q.u.x) * 180.0 / std::numbers::pi;
        if (std::fabs(angle) < 0.01 && software_)
            copy(*q.picture, dst, s->color, 0);
        else if (std::fabs(angle) < 0.01)
            SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
        else
            SDL_RenderCopyExF(renderer_, tex, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE);
        return;
    }
    // SDL_RenderGeometry ignores the texture's colour and alpha modulation, so the colour has to
    // travel in the vertices.
    const SDL_Color c = sdl_colour(s->color);
    // Half of each side, so that the centre plus or minus both gives the four corners.
    const SDL_FPoint h{q.u.x / 2, q.u.y / 2}, v{q.v.x / 2, q.v.y / 2};
    const std::array<SDL_Vertex, 4> vx{
        SDL_Vertex{{q.centre.x - h.x - v.x, q.centre.y - h.y - v.y}, c, {0, 0}},
        SDL_Vertex{{q.centre.x + h.x - v.x, q.centre.y + h.y - v.y}, c, {1, 0}},
        SDL_Vertex{{q.centre.x + h.x + v.x, q.centre.y + h.y + v.y}, c, {1, 1}},
        SDL_Vertex{{q.centre.x - h.x + v.x, q.centre.y - h.y + v.y}, c, {0, 1}}};
    // Both triangles share the diagonal from corner 0 to corner 2.
    static constexpr std::array<int, 6> index{0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, tex, vx.data(), 4, index.data(), 6);
}

// Nothing for an object without text or for letters under 4 pixels. The size comes from the
// absolute scale, so a negative scale still gives a positive height.
std::optional<WorldTextLayout> layout_world_text(Fonts& fonts, const WorldItem& item) {
    const auto* t = item.object->get<Text>();
    if (!t || t->text.empty()) return std::nullopt;
    const int px =
        static_cast<int>(std::lround(kTextHeightWorld * t->size * std::fabs(item.scale)));
    if (px < 4) return std::nullopt;
    WorldTextLayout out;
    TextLayout& tl = out.text;
    tl.px = px;
    tl.lines = fonts.wrap(t->text, px, false, 0);
    tl.line_height = fonts.line_height(px, false);
    // Centred on the object: a rectangle around its point as wide as the widest line.
    float widest = 0;
    for (const auto& l : tl.lines)
        widest = std::max(widest, static_cast<float>(fonts.width(l, px, false)));
    out.rect = {item.quad.centre.x - widest / 2, item.quad.centre.y - tl.height() / 2, widest,
                tl.height()};
    return out;
}

void DrawContext::world_text(const WorldItem& item) {
    if (const auto wt = layout_world_text(fonts_, item))
        lines(wt->text, wt->rect, TextAlign::Center, false, item.object->get<Text>()->color, 0);
}

// Without an area the clip goes back to the whole view instead of being lifted, so nothing drawn
// can leave view_.
void DrawContext::clip_to(const std::optional<SDL_FRect>& area) {
    const SDL_Rect r = pixels(area ? intersect(view_, *area) : view_);
    SDL_RenderSetClipRect(renderer_, &r);
}

void DrawContext::fill(const SDL_FRect& dst, const Color& c) {
    // Opaque fills without blending: the software renderer blends pixel by pixel.
    SDL_SetRenderDrawBlendMode(renderer_, c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, u8(c.r), u8(c.g), u8(c.b), u8(c.a));
    SDL_RenderFillRectF(renderer_, &dst);
}

void DrawContext::picture(const Picture& pic, const SDL_FRect& dst, const Color& colour,
                          float scale) {
    // The border on the screen grows with the scale but takes at most half of either side, or
    // opposite corners would overlap: 16 pixels at scale 1.5 make 24, cut to 20 on a widget 40
    // high. Below one pixel the picture is simply stretched whole.
    const float bd = std::min({static_cast<float>(pic.border) * scale, dst.w / 2, dst.h / 2});
    if (software_) {
        copy(pic, dst, colour, pic.border == 0 || bd < 1 ? 0 : bd);
        return;
    }
    SDL_Texture* tex = pic.texture.get();
    tint(tex, colour);
    if (pic.border == 0 || bd < 1) {
        SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
        return;
    }
    // Nine pieces: the corners keep their size, the edges and the middle stretch.
    const int b = pic.border;
    const std::array<int, 4> sx{0, b, pic.width - b, pic.width};
    const std::array<int, 4> sy{0, b, pic.height - b, pic.height};
    // With x 10, width 100 and a border of 12 the cuts fall at 10, 22, 98 and 110.
    const std::array<float, 4> dx{dst.x, dst.x + bd, dst.x + dst.w - bd, dst.x + dst.w};
    const std::array<float, 4> dy{dst.y, dst.y + bd, dst.y + dst.h - bd, dst.y + dst.h};
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t i = 0; i < 3; ++i) {
            const SDL_Rect src{sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]};
            const SDL_FRect to{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
            if (src.w > 0 && src.h > 0 && to.w > 0 && to.h > 0)
                SDL_RenderCopyF(renderer_, tex, &src, &to);
        }
}

// Null when there is nothing to draw. Colour is not part of the key because lines() tints the
// texture at each draw, so one texture serves every colour.
const DrawContext::Line* DrawContext::line(const std::string& text, int px, bool bold) {
    if (text.empty()) return nullptr;
    std::string key = text;
    // The zero byte keeps text and size apart: without it "a1" at 2 pixels and "a" at 12 would
    // share a key.
    key += '\0';
    key += std::to_string(px);
    key += bold ? 'b' : 'r';
    auto it = lines_.find(key);
    if (it == lines_.end()) {
        Line l;
        if (auto surface = fonts_.render(text, px, bold)) {
            l.texture.reset(SDL_CreateTextureFromSurface(renderer_, surface.get()));
            l.w = surface->w;
            l.h = surface->h;
            if (l.texture) SDL_SetTextureBlendMode(l.texture.get(), SDL_BLENDMODE_BLEND);
        }
        // Stored even when rendering failed, so a bad text is not tried again in every frame.
        it = lines_.emplace(std::move(key), std::move(l)).first;
    }
    it->second.used = frame_;
    return it->second.texture ? &it->second : nullptr;
}

void DrawContext::lines(const TextLayout& tl, const SDL_FRect& rect, TextAlign align, bool bold,
                        const Color& colour, float pad) {
    const float total = tl.height();
    // Centred when it fits, from the top when it does not.
    float y = total <= rect.h ? rect.y + (rect.h - total) / 2 : rect.y + pad;
    for (const auto& text : tl.lines) {
        if (const Line* l = line(text, tl.px, bold)) {
            const float w = static_cast<float>(l->w);
            float x = rect.x + (rect.w - w) / 2;
            if (align == TextAlign::Left) x = rect.x + pad;
            if (align == TextAlign::Right) x = rect.x + rect.w - pad - w;
            // Whole pixels, so that the letters are not smeared between two of them.
            const SDL_FRect dst{std::round(x), std::round(y), w, static_cast<float>(l->h)};
            tint(l->texture.get(), colour);
            SDL_RenderCopyF(renderer_, l->texture.get(), nullptr, &dst);
        }
        // Advances for an empty line too, which has no texture but keeps its height.
        y += static_cast<float>(tl.line_height);
    }
}

// Draws the widget parts an object has, from back to front: image or button, toggle, slider, input
// field, text. The rectangle is a copy because a toggle narrows it for the label that follows.
void DrawContext::screen(const UiItem& item, const WidgetState& state) {
    const GameObject& o = *item.object;
    SDL_FRect rect = item.rect;
    if (rect.w < 1 || rect.h < 1) return;
    const float s = item.scale;
    if (item.clip) clip_to(item.clip);
    // A button that cannot be clicked, or is held down, is darker in its own shape: a dark
    // rectangle over it would show beyond its rounded corners.
    const auto* b = o.get<Button>();
    // Being disabled wins over being pressed. Only the colour is darkened, the alpha stays.
    float shade = 1;
    if (b && !b->interactable)
        shade = 0.5f;
    else if (b && state.pressed == &o)
        shade = 0.78f;
    const auto shaded = [shade](Color c) {
        return Color{c.r * shade, c.g * shade, c.b * shade, c.a};
    };
    const auto* image = o.get<Image>();
    // An Image without a name is a plain coloured rectangle; one whose name is unknown draws
    // nothing.
    if (image) {
        if (const Picture* pic = pictures_.find(image->image))
            picture(*pic, rect, shaded(image->color), s);
        else if (image->image.empty())
            fill(rect, shaded(image->color));
    }
    if (b && !image)
        if (const Picture* pic = widget_part("ui_button"))
            picture(*pic, rect, shaded({0.92f, 0.93f, 0.96f, 1}), s);
    const auto* toggle = o.get<Toggle>();
    if (toggle) {
        const float side = std::min(rect.h, 40 * s);
        // Without a label of its own the box sits in the middle of the toggle, over its image.
        const auto* own = o.get<Text>();
        const bool labelled = own && !own->text.empty();
        const float bx = labelled ? rect.x + 4 * s : rect.x + (rect.w - side) / 2;
        const SDL_FRect box{bx, rect.y + (rect.h - side) / 2, side, side};
        if (const Picture* pic = widget_part("ui_box")) picture(*pic, box, Color::white(), s);
        if (toggle->is_on) {
            TextLayout check{static_cast<int>(side * 0.8f),
                             {"\u2713"},
                             fonts_.line_height(static_cast<int>(side * 0.8f), true)};
            lines(check, box, TextAlign::Center, true, {0.08f, 0.55f, 0.25f, 1}, 0);
        }
        // The label goes right of the box.
        rect.x += side + 12 * s;
        rect.w = std::max(0.0f, rect.w - side - 12 * s);
    }
    if (const auto* slider = o.get<Slider>()) {
        const float knob = std::min(rect.h, 36 * s);
        const float range = slider->max - slider->min;
        // An empty or reversed range puts the knob at the left end and avoids dividing by zero.
        const float f =
            range > 0 ? std::clamp((slider->value - slider->min) / range, 0.0f, 1.0f) : 0;
        const float th = std::max(2.0f, 8 * s);
        const float cy = rect.y + rect.h / 2;
        // The knob's centre stays half a knob away from both ends, so it never sticks out: with
        // width 236, knob 36 and f 0.5 it lies at 18 + 100 = 118.
        const float kx = rect.x + knob / 2 + f * (rect.w - knob);
        if (const Picture* track = widget_part("ui_track")) {
            picture(*track, {rect.x, cy - th / 2, rect.w, th}, {0.55f, 0.58f, 0.64f, 1}, s);
            // The same track again in another colour, from the left end to the knob's centre,
            // where the knob hides its end.
            picture(*track, {rect.x, cy - th / 2, kx - rect.x, th}, {0.1f, 0.6f, 0.65f, 1}, s);
        }
        if (const Picture* k = widget_part("ui_knob"))
            picture(*k, {kx - knob / 2, cy - knob / 2, knob, knob}, Color::white(), s);
    }
    if (const auto* field = o.get<InputField>()) {
        if (!image)
            if (const Picture* pic = widget_part("ui_field"))
                picture(*pic, rect, Color::white(), s);
        const SDL_FRect inner{rect.x + 6 * s, rect.y + 4 * s, rect.w - 12 * s, rect.h - 8 * s};
        TextLayout tl = layout_text(fonts_, field->text, 0.78f, s, false, inner.w, 0, false);
        // A long text shows its end, where the typing happens.
        SDL_FRect area = inner;
        // Moves the text up until its bottom meets the inner bottom: 100 pixels of text in 40
        // start 60 above. The clip below cuts off what sticks out.
        if (tl.height() > inner.h) area.y = inner.y + inner.h - tl.height();
        area.h = std::max(inner.h, tl.height());
        clip_to(item.clip ? intersect(*item.clip, inner) : inner);
        // Either way the area ends up exactly as tall as the text, so lines() adds no offset and
        // the caret can be placed from area.y.
        if (tl.height() <= inner.h)
            area.y = inner.y + (inner.h - tl.height()) / 2, area.h = tl.height();
        lines(tl, area, TextAlign::Left, false, kFieldInk, 0);
        if (state.editing == &o && state.caret) {
            const float last =
                tl.lines.empty() ? 0
                                 : static_cast<float>(fonts_.width(tl.lines.back(), tl.px, false));
            // The caret stands on the last line, just after its text; with no lines its offset is
            // 0.
            const float top = area.y + tl.height() - static_cast<float>(tl.line_height);
            fill({area.x + last + 1, top + 2 * s, std::max(1.0f, 2 * s),
                  static_cast<float>(tl.line_height) - 4 * s},
                 kFieldInk);
        }
        // Back to the widget's own clip, or to the view when it has none, so the text below is not
        // cut to the field's inside.
        clip_to(item.clip);
    }
    if (const auto* t = o.get<Text>(); t && !t->text.empty()) {
        const auto* rt = o.get<RectTransform>();
        const bool bold = rt && rt->bold;
        const TextAlign align = toggle ? TextAlign::Left : rt ? rt->align : TextAlign::Center;
        const TextLayout tl =
            layout_text(fonts_, t->text, t->size, s, bold, rect.w, rect.h, !item.in_scroll);
        lines(tl, rect, align, bold, t->color, 4 * s);
    }
    // Widgets without a clip do not set one, so this one must not be left for the next.
    if (item.clip) clip_to(std::nullopt);
}

} // namespace engine::sdl
