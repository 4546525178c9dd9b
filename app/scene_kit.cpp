/*
 * Builds scene objects by creating a GameObject, then attaching a rectangle and widgets to it.
 * Canvas pieces get their rectangle from OnScreen, mostly through Placed, which also decides
 * whether taps land; captions instead stretch over their parent. The returned references let
 * callers adjust the new piece further.
 */
#include "app/scene_kit.hpp"

namespace kit {

GameObject& Make(engine::Scene& s, std::string name, engine::Vec3 pos, GameObject* parent) {
    GameObject& o = s.create(std::move(name), parent);
    o.transform().set_local_position(pos);
    return o;
}

// Adds a new RectTransform without looking for an existing one; objects from Placed already have
// theirs.
engine::RectTransform& OnScreen(GameObject& o, float x, float y, float w, float h) {
    auto& r = o.add<engine::RectTransform>();
    r.anchor = {0, 0};
    r.offset = {x, y};
    r.size = {w, h};
    return r;
}

engine::RectTransform& OverWorld(GameObject& o, float wx, float wy, float ww, float wh) {
    // The horizontal pixels per world unit also scale heights, so both axes must share one scale.
    // World y grows upwards and canvas y downwards, hence the subtraction from the top: a point 2
    // units right of kWorldLeft and 1 below kWorldTop lands at (2 * px, px).
    constexpr float px = engine::kCanvasWidth / engine::kWorldWidth;
    return OnScreen(o, (wx - engine::kWorldLeft) * px, (engine::kWorldTop - wy) * px, ww * px,
                    wh * px);
}

GameObject& Placed(engine::Scene& s, std::string name, GameObject* parent, float x, float y,
                   float w, float h, bool raycast) {
    GameObject& o = s.create(std::move(name), parent);
    OnScreen(o, x, y, w, h).raycast = raycast;
    return o;
}

engine::Text& AddText(GameObject& o, bool world) {
    auto& t = o.add<engine::Text>();
    t.world = world;
    return t;
}

engine::Button& AddButton(GameObject& o, std::function<void()> handler) {
    auto& b = o.add<engine::Button>();
    b.on_click = std::move(handler);
    return b;
}

engine::Text& Label(engine::Scene& s, std::string name, GameObject* parent, float x, float y,
                    float w, float h, float size, engine::TextAlign align, bool bold) {
    GameObject& o = Placed(s, std::move(name), parent, x, y, w, h, false);
    // Placed has just added this rectangle, so the pointer is used unchecked.
    auto* r = o.get<engine::RectTransform>();
    r->align = align;
    r->bold = bold;
    auto& t = o.add<engine::Text>();
    t.size = size;
    return t;
}

engine::Text& Caption(engine::Scene& s, std::string name, GameObject& parent, float size,
                      engine::Color color) {
    GameObject& o = s.create(std::move(name), &parent);
    auto& r = o.add<engine::RectTransform>();
    r.fill = true;
    r.raycast = false;
    auto& t = o.add<engine::Text>();
    t.size = size;
    t.color = color;
    return t;
}

GameObject& Button(engine::Scene& s, std::string name, GameObject* parent, float x, float y,
                   float w, float h, std::function<void()> handler, std::string image) {
    // Keeps the default raycast of Placed, without which taps would pass through the button.
    GameObject& o = Placed(s, std::move(name), parent, x, y, w, h);
    o.add<engine::Image>().image = std::move(image);
    AddButton(o, std::move(handler));
    return o;
}

GameObject& Fill(engine::Scene& s, std::string name, GameObject* parent, float x, float y, float w,
                 float h, engine::Color color) {
    GameObject& o = Placed(s, std::move(name), parent, x, y, w, h, false);
    o.add<engine::Image>().color = color;
    return o;
}

GameObject& Ground(engine::Scene& s, std::string name, GameObject& panel, float w, float h,
                   float inset, engine::Color color) {
    // Centred on the panel, losing the inset on both sides: 400 x 200 with inset 10 gives 380 x
    // 180 at (200, 100). Keep the inset below half the shorter side, or a size drops to zero or
    // less.
    return Fill(s, std::move(name), &panel, w / 2, h / 2, w - 2 * inset, h - 2 * inset, color);
}

} // namespace kit
