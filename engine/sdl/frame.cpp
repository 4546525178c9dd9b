/*
 * Turns the tree of scene objects into a flat frame of items in output pixels, and answers taps
 * and sizes text from the same numbers. The layout walks down from each root, handing every child
 * its parent's transform, rectangle and clip. Objects count as world objects until a RectTransform
 * appears; that object and all below it are laid out on the canvas. World items are sorted
 * afterwards, while screen items keep the order of the walk, on which both scrolling and tap
 * lookup depend.
 */
#include "engine/sdl/frame.hpp"

#include "engine/ui_layout.hpp"
#include "engine/widgets.hpp"

#include <algorithm>
#include <cmath>

namespace engine::sdl {

namespace {

// canvas = t + s * local
struct Affine {
    float tx = 0, ty = 0, sx = 1, sy = 1;
    // Places a child at (x, y) in this space. With tx = 100 and sx = 2, then(10, 0, 3, 1) gives tx
    // = 120 and sx = 6: the position is scaled by the parent only, not by the child's own scale.
    Affine then(float x, float y, float scale_x, float scale_y) const {
        return {tx + sx * x, ty + sy * y, sx * scale_x, sy * scale_y};
    }
};

// In the object's own units, with the origin at its pivot, so x and y are usually negative.
struct LocalRect {
    float x = 0, y = 0, w = 0, h = 0;
};

// What an object hands down to its children. Each level changes its own copy, so nothing leaks to
// siblings.
struct Context {
    bool ui = false;
    Affine m;
    LocalRect rect{0, 0, kCanvasWidth, kCanvasHeight};
    Vec2 inherited{1, 1}; // scales of world objects above a first screen rectangle
    std::optional<SDL_FRect> clip;
    bool in_scroll = false;
};

// Rectangles that don't meet give zero width or height rather than a negative size; no point
// counts as inside such a clip.
SDL_FRect intersect(const SDL_FRect& a, const SDL_FRect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Vec2 world_scale(const GameObject& o) {
    Vec2 s{1, 1};
    for (const GameObject* g = &o; g; g = g->parent()) {
        const Vec3 l = g->transform().local_scale();
        s.x *= l.x;
        s.y *= l.y;
    }
    return s;
}

bool draws_on_screen(const GameObject& o) {
    return o.get<Image>() || o.get<Text>() || is_widget(o);
}

class Builder {
public:
    Builder(const View& view, const Pictures& pictures, Fonts& fonts, Frame& out)
        : view_(view), pictures_(pictures), fonts_(fonts), out_(out) {}

    // An inactive object hides its whole subtree. Once ctx.ui is set it stays set, so descendants
    // without a RectTransform are still laid out on the screen.
    void visit(GameObject& o, const Context& ctx) {
        if (!o.active_self()) return;
        const auto* rt = o.get<RectTransform>();
        if (rt || ctx.ui) {
            visit_screen(o, rt, ctx);
            return;
        }
        add_world(o);
        Context child = ctx;
        const Vec3 l = o.transform().local_scale();
        child.inherited = {ctx.inherited.x * l.x, ctx.inherited.y * l.y};
        for (GameObject* c : o.children())
            visit(*c, child);
    }

private:
    void visit_screen(GameObject& o, const RectTransform* rt, const Context& ctx) {
        const Vec3 l = o.transform().local_scale();
        Affine m;
        LocalRect r;
        if (rt) {
            Vec2 scale{l.x, l.y};
            // Applied only at the first screen rectangle; further down, these scales are already
            // part of ctx.m.
            if (!ctx.ui) scale = {scale.x * ctx.inherited.x, scale.y * ctx.inherited.y};
            const LocalRect& pr = ctx.rect;
            // A filling rectangle covers its parent whatever its pivot is: with a parent 200 wide,
            // pivot 0.25 and scale 1, the origin lies 50 from the left edge and the rectangle
            // starts 50 before it.
            const Vec2 size = rt->fill ? Vec2{pr.w, pr.h} : rt->size;
            const Vec2 anchor = rt->fill ? rt->pivot : rt->anchor;
            const Vec2 offset = rt->fill ? Vec2{} : rt->offset;
            m = ctx.m.then(pr.x + anchor.x * pr.w + offset.x, pr.y + anchor.y * pr.h + offset.y,
                           scale.x, scale.y);
            r = {-rt->pivot.x * size.x, -rt->pivot.y * size.y, size.x, size.y};
        } else {
            // Without a RectTransform the object takes over the parent's rectangle. Dividing by
            // the scale cancels the one just put into m: 200 wide at scale 2 becomes 100 local
            // units, again 200 on the canvas. A zero scale leaves the rectangle empty instead of
            // dividing by zero.
            m = ctx.m.then(0, 0, l.x, l.y);
            if (l.x != 0 && l.y != 0)
                r = {ctx.rect.x / l.x, ctx.rect.y / l.y, ctx.rect.w / l.x, ctx.rect.h / l.y};
        }
        const float k = view_.canvas_scale();
        // A negative scale swaps the edges, hence the minimum and absolute values below, which
        // keep the size positive.
        const float x0 = m.tx + m.sx * r.x, x1 = m.tx + m.sx * (r.x + r.w);
        const float y0 = m.ty + m.sy * r.y, y1 = m.ty + m.sy * (r.y + r.h);
        SDL_FRect screen{view_.viewport.x + std::min(x0, x1) * k,
                         view_.viewport.y + std::min(y0, y1) * k, std::fabs(x1 - x0) * k,
                         std::fabs(y1 - y0) * k};

        if (draws_on_screen(o)) {
            UiItem item{&o, screen, k * std::fabs(m.sy), ctx.clip, ctx.in_scroll};
            const auto* text = o.get<Text>();
            if (text && ctx.in_scroll && item.scale > 0) {
                // Inside a scroll view a long text makes its rectangle taller, downwards.
                const TextLayout tl = layout_text(fonts_, text->text, text->size, item.scale,
                                                  rt && rt->bold, screen.w, 0, false);
                // Only the item grows. Children are still placed from r, which keeps its original
                // height.
                item.rect.h = std::max(item.rect.h, tl.height() + 8 * item.scale);
            }
            // Added before the children, so a parent is drawn below them and is found after them
            // by a tap.
            out_.ui.push_back(item);
        }

        Context child = ctx;
        child.ui = true;
        child.m = m;
        child.rect = r;
        if (const auto* field = o.get<InputField>(); field && !field->text.empty())
            return; // placeholder hidden
        const auto* scroll = o.get<ScrollView>();
        if (!scroll) {
            for (GameObject* c : o.children())
                visit(*c, child);
            return;
        }
        // The scroll view itself keeps the outer clip; only its content gets the narrower one.
        child.clip = ctx.clip ? intersect(*ctx.clip, screen) : screen;
        child.in_scroll = true;
        // The walk is depth first, so every item added from this index on belongs to this scroll
        // view's content.
        const std::size_t first = out_.ui.size();
        for (GameObject* c : o.children())
            visit(*c, child);
        // Starting at the view's own bottom edge keeps the overflow at zero when the content is
        // shorter.
        float bottom = screen.y + screen.h;
        for (std::size_t i = first; i < out_.ui.size(); ++i)
            bottom = std::max(bottom, out_.ui[i].rect.y + out_.ui[i].rect.h);
        const float overflow = bottom - (screen.y + screen.h);
        out_.scroll_overflow[&o] = overflow;
        // Position 1 shows the top and 0 the bottom: with an overflow of 300, position 0.25 moves
        // the content up by 225.
        const float shift = overflow * (1.0f - std::clamp(scroll->position, 0.0f, 1.0f));
        for (std::size_t i = first; i < out_.ui.size(); ++i)
            out_.ui[i].rect.y -= shift;
    }

    // An object with both a sprite and a text gives two items with the same z and order, which the
    // sort in layout() puts sprite first. A sprite whose picture isn't found keeps an empty quad,
    // which contains() never hits.
    void add_world(GameObject& o) {
        const auto* sprite = o.get<Sprite>();
        const auto* text = o.get<Text>();
        if (!sprite && !text) return;
        const Vec3 p = o.transform().position();
        const Vec2 s = world_scale(o);
        const float k = view_.world_scale();
        if (sprite) {
            WorldItem item{&o, false, p.z, sprite->order, seq_++, {}, k};
            if (const Picture* pic = pictures_.find(sprite->image))
                item.quad = quad_of(o, *pic, p, s);
            out_.world.push_back(item);
        }
        if (text) {
            WorldItem item{&o, true, p.z, sprite ? sprite->order : 0, seq_++, {}, k * s.y};
            item.quad.centre = view_.world_to_screen(p.x, p.y);
            out_.world.push_back(item);
        }
    }

    Quad quad_of(const GameObject& o, const Picture& pic, const Vec3& p, const Vec2& s) const {
        const Quat r = o.transform().rotation().normalized();
        const float k = view_.world_scale();
        // Edges are turned in three dimensions and then lose their z, so a picture turned 60
        // degrees about the vertical axis appears half as wide.
        const Vec3 ax = r.rotate({pic.world_width * s.x, 0, 0});
        const Vec3 ay = r.rotate({0, pic.world_height * s.y, 0});
        // The picture's front looks at the camera (towards -z) when not turned. A two-sided
        // picture shows its back there: the other side is seen once it is turned past a quarter.
        const bool far_side = r.rotate({0, 0, -1}).z > 0;
        Quad q;
        q.centre = view_.world_to_screen(p.x, p.y);
        // World y grows upwards and output y downwards, so y changes sign; v also points down the
        // picture, which reverses it once more.
        q.u = {ax.x * k, -ax.y * k};
        q.v = {-ay.x * k, ay.y * k};
        if (q.u.x * q.v.y - q.u.y * q.v.x < 0) q.u = {-q.u.x, -q.u.y}; // seen from behind: unmirror
        q.picture = &pic;
        if (!far_side && !pic.back.empty()) q.picture = pictures_.find(pic.back);
        return q;
    }

    const View& view_;
    const Pictures& pictures_;
    Fonts& fonts_;
    Frame& out_;
    std::size_t seq_ = 0;
};

} // namespace

// The largest view of the canvas's shape that fits, centred on whole pixels: an output of 1280 by
// 800 gives 1280 by 720, starting 40 down.
View View::fit(int output_width, int output_height) {
    const float w = static_cast<float>(output_width), h = static_cast<float>(output_height);
    const float vw = std::min(w, h * kCanvasWidth / kCanvasHeight);
    const float vh = vw * kCanvasHeight / kCanvasWidth;
    return {{std::floor((w - vw) / 2), std::floor((h - vh) / 2), vw, vh}};
}

float View::world_scale() const {
    return viewport.w / kWorldWidth;
}
float View::canvas_scale() const {
    return viewport.w / kCanvasWidth;
}

SDL_FPoint View::world_to_screen(float x, float y) const {
    return {viewport.x + (x - kWorldLeft) * world_scale(),
            viewport.y + (kWorldTop - y) * world_scale()};
}

bool Quad::upright() const {
    // The tolerance grows with the quad's size: for edges of 100 by 100 the dot product may reach
    // about 20, roughly a tenth of a degree. The added 1 keeps it above zero for empty quads.
    return std::fabs(u.x * v.x + u.y * v.y) < 1e-3f * (1 + u.x * u.x + v.y * v.y);
}

bool Quad::contains(float x, float y) const {
    // In the quad's own axes: both coordinates within half an edge.
    const float dx = x - centre.x, dy = y - centre.y;
    const float uu = u.x * u.x + u.y * u.y, vv = v.x * v.x + v.y * v.y;
    // Quads seen edge-on or without a picture have no area; this also avoids dividing by zero
    // below.
    if (uu <= 0 || vv <= 0) return false;
    const float a = (dx * u.x + dy * u.y) / uu, b = (dx * v.x + dy * v.y) / vv;
    return std::fabs(a) <= 0.5f && std::fabs(b) <= 0.5f;
}

const UiItem* Frame::find(const GameObject* object) const {
    for (const auto& i : ui)
        if (i.object == object) return &i;
    return nullptr;
}

bool is_widget(const GameObject& o) {
    return o.get<Button>() || o.get<Toggle>() || o.get<Slider>() || o.get<InputField>() ||
           o.get<ScrollView>();
}

Frame layout(const Scene& scene, const View& view, const Pictures& pictures, Fonts& fonts) {
    Frame frame;
    frame.view = view;
    Builder builder(view, pictures, fonts, frame);
    // Only roots start a walk, since visit() reaches the children itself.
    for (const auto& o : scene.objects())
        if (!o->parent()) builder.visit(*o, Context{});
    std::stable_sort(frame.world.begin(), frame.world.end(),
                     [](const WorldItem& a, const WorldItem& b) {
                         // The order decides before depth does; at equal order and z, texts come
                         // after sprites, and seq keeps the walk's order for the rest.
                         if (a.order != b.order) return a.order < b.order;
                         if (a.z != b.z) return a.z > b.z; // farther first
                         if (a.text != b.text) return !a.text;
                         return a.seq < b.seq;
                     });
    return frame;
}

GameObject* hit_test(const Frame& frame, float x, float y) {
    auto inside = [&](const SDL_FRect& r) {
        // Right and bottom edges are excluded, so a point on the border of two adjoining
        // rectangles belongs to just one.
        return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
    };
    for (auto it = frame.ui.rbegin(); it != frame.ui.rend(); ++it) {
        if (!inside(it->rect) || (it->clip && !inside(*it->clip))) continue;
        GameObject& o = *it->object;
        const auto* rt = o.get<RectTransform>();
        const bool takes = is_widget(o) || (o.get<Image>() && (!rt || rt->raycast));
        // With raycast off, even a widget lets the tap through, as does a text that is no widget.
        if (!takes || (rt && !rt->raycast)) continue;
        for (GameObject* g = &o; g; g = g->parent())
            if (is_widget(*g)) return g;
        return nullptr; // an image on top keeps the tap from what lies below
    }
    for (auto it = frame.world.rbegin(); it != frame.world.rend(); ++it)
        if (!it->text && it->object->get<Button>() && it->quad.contains(x, y)) return it->object;
    return nullptr;
}

TextLayout layout_text(Fonts& fonts, const std::string& text, float size, float scale, bool bold,
                       float max_width, float max_height, bool shrink) {
    TextLayout tl;
    const float want = kTextHeightCanvas * size * scale;
    tl.px = static_cast<int>(std::lround(want));
    // Leaves a margin of 8 canvas pixels in total. A result of 0 means no limit to wrap(), so a
    // width no larger than the margin doesn't break lines by width.
    const int wrap = std::max(0, static_cast<int>(max_width - 8 * scale));
    for (;;) {
        tl.lines = fonts.wrap(text, tl.px, bold, wrap);
        tl.line_height = fonts.line_height(tl.px, bold);
        if (!shrink || max_height <= 0 || tl.height() <= max_height ||
            static_cast<float>(tl.px) <= want * 0.5f || tl.px <= 6)
            break;
        // Each step takes off a tenth, rounded down, and wraps again, since smaller letters may
        // need fewer lines. From 40 it goes 36, 32, 28, 25, 22, 19 and ends there, the first size
        // at or below half.
        tl.px = std::max(6, static_cast<int>(static_cast<float>(tl.px) * 0.9f));
    }
    // A single word wider than the rectangle also makes the text smaller.
    while (shrink && max_width > 0 && tl.px > 6 && static_cast<float>(tl.px) > want * 0.5f) {
        int widest = 0;
        for (const auto& l : tl.lines)
            widest = std::max(widest, fonts.width(l, tl.px, bold));
        if (static_cast<float>(widest) <= max_width - 4 * scale) break;
        tl.px = std::max(6, static_cast<int>(static_cast<float>(tl.px) * 0.9f));
        // Lines and line height must be taken anew with each size, as callers use them together
        // with px.
        tl.lines = fonts.wrap(text, tl.px, bold, wrap);
        tl.line_height = fonts.line_height(tl.px, bold);
    }
    return tl;
}

} // namespace engine::sdl
