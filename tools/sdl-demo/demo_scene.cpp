/*
 * Fills a scene with a small showcase: two still cards, further cards in looping motion, a heart,
 * a text among the cards, and screen widgets from a button to a scrolling text. build_demo_scene
 * does it all in one call, with the options choosing the look of some pictures and the number of
 * moving cards. Its helpers ui and card do the setup that widgets and card sprites have in common.
 * After the call, only the animations and the button's click handler go on changing what is shown.
 */
#include "tools/sdl-demo/demo_scene.hpp"

#include "art/pictures.hpp"
#include "engine/animation.hpp"
#include "engine/engine.hpp"
#include "engine/ui_layout.hpp"
#include "engine/widgets.hpp"

#include <memory>
#include <string>

namespace demo {

namespace pictures = art::pictures;

namespace {

// The pivot takes the anchor's value, so the offset runs from a point of the surrounding area to
// the same point of the widget. Anchor {1, 1} with offset {-16, -16} thus keeps the widget's
// corner 16 units inside the matching corner.
engine::GameObject& ui(engine::Scene& scene, std::string name, engine::Vec2 anchor,
                       engine::Vec2 offset, engine::Vec2 size,
                       engine::GameObject* parent = nullptr) {
    auto& o = scene.create(std::move(name), parent);
    auto& rt = o.add<engine::RectTransform>();
    rt.anchor = anchor;
    rt.pivot = anchor;
    rt.offset = offset;
    rt.size = size;
    return o;
}

engine::GameObject& card(engine::Scene& scene, std::string name, int suit, int rank, float x,
                         float y, float z, float turn, float scale) {
    auto& o = scene.create(std::move(name));
    o.add<engine::Sprite>().image = pictures::card(suit, rank);
    o.transform().set_local_position({x, y, z});
    o.transform().set_local_euler({0, turn, 0});
    o.transform().set_local_scale({scale, scale, scale});
    return o;
}

} // namespace

void build_demo_scene(engine::Scene& scene, const DemoOptions& options) {
    auto& table = scene.create("Background");
    auto& bg = table.add<engine::Sprite>();
    bg.image = pictures::background(options.look);
    bg.order = -10;
    table.transform().set_local_position({0, 0, 10});

    // The two still cards are turned half round to each other, 180 degrees against 0, so both
    // sides of a card are on view.
    card(scene, "FaceUp", 3, 8, -3, 0.82f, 0, 180, 40);
    card(scene, "FaceDown", 2, 5, 1, 0.82f, 0, 0, 40);

    // Cards that travel along the top and back, turning over on the way.
    for (int i = 0; i < options.moving_cards; ++i) {
        // Sixteen columns 0.9 apart run from -7.5 to 6. Card 17 takes column 1 of the lower row,
        // at x = -6.6 and y = -3.2; from card 32 on the places repeat.
        const float x0 = -7.5f + static_cast<float>(i % 16) * 0.9f;
        const float y0 = i < 16 ? 3.6f : -3.2f;
        // Suit and rank both follow from i % 8, so card 8 has the picture of card 0. Each card's z
        // is 0.05 below the one before, which keeps overlapping cards at different depths.
        auto& o = card(scene, "Moving" + std::to_string(i), i % 4 + 1, i % 8 + 1, x0, y0,
                       -0.05f * static_cast<float>(i), 0, 26);
        // Each card needs a clip of its own, because the curves hold its own starting point.
        auto clip = std::make_shared<engine::AnimationClip>();
        clip->name = "Travel";
        clip->wrap = engine::WrapMode::Loop;
        const float phase = static_cast<float>(i) * 0.1f;
        clip->set_curve(engine::AnimProperty::PositionX,
                        engine::Curve({{0, x0}, {1 + phase, x0 + 1.2f}, {2.5f, x0}}));
        clip->set_curve(engine::AnimProperty::PositionY,
                        engine::Curve({{0, y0}, {1.25f, y0 - 0.6f}, {2.5f, y0}}));
        // At 1.25 the card is at its lowest and half turned. The y curve ends where it began and
        // 360 degrees looks like 0, so neither jumps when the loop restarts.
        clip->set_curve(engine::AnimProperty::RotationY,
                        engine::Curve({{0, 0}, {1.25f, 180}, {2.5f, 360}}));
        auto& anim = o.add<engine::Animation>();
        anim.add_clip(clip, "Travel");
        anim.play("Travel");
    }

    auto& heart = scene.create("Heart");
    heart.add<engine::Sprite>().image = std::string(pictures::heart);
    heart.transform().set_local_position({-7.33f, -1.5f, 0});
    heart.transform().set_local_scale({0.6f, 0.6f, 1});

    auto& label = scene.create("TableLabel");
    auto& lt = label.add<engine::Text>();
    lt.text = "Mirvalo \u2660\u2665\u2666\u2663";
    // This text is placed by its transform among the cards, without the RectTransform that ui()
    // gives the widgets.
    lt.world = true;
    lt.color = {1, 0.9f, 0.5f, 1};
    label.transform().set_local_position({4.5f, -1.6f, 0});

    // The screen: a button with a counter, and the other widgets at the bottom right.
    auto& button = ui(scene, "DealButton", {0, 1}, {24, -24}, {220, 64});
    button.add<engine::Image>().image = pictures::button(options.look);
    auto& button_text = button.add<engine::Text>();
    button_text.text = "Deal";
    auto& counter = ui(scene, "DealLabel", {0, 1}, {260, -24}, {240, 64});
    auto& counter_text = counter.add<engine::Text>();
    counter_text.text = "Taps: 0";
    // ui() adds a RectTransform to every object it makes, so get() finds one here.
    counter.get<engine::RectTransform>()->align = engine::TextAlign::Left;
    auto& click = button.add<engine::Button>();
    // The handler holds a reference to the counter's text, which must therefore live as long as
    // the button can be clicked. The count lives in the handler itself, hence mutable; the first
    // click shows "Taps: 1".
    click.on_click = [&counter_text, n = 0]() mutable {
        counter_text.text = "Taps: " + std::to_string(++n);
    };

    auto& panel = ui(scene, "Panel", {1, 1}, {-16, -16}, {380, 300});
    panel.add<engine::Image>().image = pictures::panel(options.look);
    // The panel's children are stacked by hand, 12 units apart: 16 + 44 + 12 = 72 for the slider,
    // then 120 and 180. The last ends at 284 of the panel's 300, so changing one height means
    // moving those after it.
    auto& toggle = ui(scene, "SoundToggle", {0, 0}, {16, 16}, {340, 44}, &panel);
    toggle.add<engine::Toggle>().is_on = true;
    toggle.add<engine::Text>().text = "Sound";
    auto& slider = ui(scene, "SpeedSlider", {0, 0}, {16, 72}, {340, 36}, &panel);
    auto& s = slider.add<engine::Slider>();
    s.min = 0.1f, s.max = 1.0f, s.value = 0.5f;
    auto& field = ui(scene, "NameField", {0, 0}, {16, 120}, {340, 48}, &panel);
    field.add<engine::InputField>().max_length = 20;
    auto& placeholder = ui(scene, "NamePlaceholder", {0, 0}, {0, 0}, {340, 48}, &field);
    placeholder.get<engine::RectTransform>()->fill = true;
    auto& ph = placeholder.add<engine::Text>();
    ph.text = "Your name";
    ph.size = 0.7f;
    ph.color = {0.5f, 0.5f, 0.55f, 1};
    auto& rules = ui(scene, "Rules", {0, 0}, {16, 180}, {340, 104}, &panel);
    rules.add<engine::ScrollView>();
    // Black at a quarter opacity darkens the area while the panel still shows through.
    rules.add<engine::Image>().color = {0, 0, 0, 0.25f};
    auto& rules_text = ui(scene, "RulesText", {0, 0}, {0, 0}, {340, 104}, &rules);
    rules_text.get<engine::RectTransform>()->align = engine::TextAlign::Left;
    auto& rt = rules_text.add<engine::Text>();
    rt.size = 0.5f;
    rt.text = "Each player holds three cards and three lie face up in the middle. On a turn you "
              "exchange one card, exchange all three, pass, or knock. A hand is worth the points "
              "of its cards of one suit: ace 11, ten and the face cards 10, the others their "
              "number. Three of a rank are worth 30.5. The lowest hand loses a life.";
}

} // namespace demo
