#pragma once

#include "engine/object.hpp"
#include "engine/scene.hpp"
#include "engine/ui_layout.hpp"
#include "engine/widgets.hpp"

#include <functional>
#include <string>

// The pieces the scenes are built of: objects in the world or on the 1280x720 canvas, labels,
// buttons and the grounds of panels. Canvas places are centre points and sizes in pixels from
// the parent's top left corner (the canvas's for an object without a parent).
namespace kit {

using engine::GameObject;

// An object at a local position: in the world, or on its parent.
GameObject& Make(engine::Scene& s, std::string name, engine::Vec3 pos = {},
                 GameObject* parent = nullptr);

// The object's rectangle on the canvas, its centre at (x, y).
engine::RectTransform& OnScreen(GameObject& o, float x, float y, float w, float h);

// The canvas rectangle over a world-space area, so a tap on what lies there reaches its button.
engine::RectTransform& OverWorld(GameObject& o, float wx, float wy, float ww, float wh);

// A new object with its rectangle on the canvas. Without `raycast` taps go through it, as for
// decoration that lies over a button.
GameObject& Placed(engine::Scene& s, std::string name, GameObject* parent, float x, float y,
                   float w, float h, bool raycast = true);

engine::Text& AddText(GameObject& o, bool world = false);
engine::Button& AddButton(GameObject& o, std::function<void()> handler);

// A label on the canvas, taking no taps.
engine::Text& Label(engine::Scene& s, std::string name, GameObject* parent, float x, float y,
                    float w, float h, float size,
                    engine::TextAlign align = engine::TextAlign::Center, bool bold = false);

// A label filling its parent, for the caption of a button or a field; it takes no taps.
engine::Text& Caption(engine::Scene& s, std::string name, GameObject& parent, float size,
                      engine::Color color = engine::Color::white());

// A button on the canvas with its picture; its caption comes separately.
GameObject& Button(engine::Scene& s, std::string name, GameObject* parent, float x, float y,
                   float w, float h, std::function<void()> handler, std::string image = {});

// A plain rectangle of one colour on the canvas, taking no taps.
GameObject& Fill(engine::Scene& s, std::string name, GameObject* parent, float x, float y, float w,
                 float h, engine::Color color);

// The quiet ground of a w x h panel whose picture lets what lies under it show through: its
// texts need a plain colour. It stays `inset` inside, clear of the frame's rounded corners.
GameObject& Ground(engine::Scene& s, std::string name, GameObject& panel, float w, float h,
                   float inset, engine::Color color);

} // namespace kit
