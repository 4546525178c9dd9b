/*
 * Checks that a script's tap by name works on a widget that is shown and does nothing to a hidden
 * one. Panel builds a button and a toggle under one parent and counts their callbacks; each case
 * hides them in a different way before the script's time comes.
 */
#include "tests/sdl/window.hpp"

#include "engine/sdl/script.hpp"

#include <gtest/gtest.h>

namespace {

// A panel holding a button, and a second button beside it.
struct Panel {
    int clicks = 0, toggled = 0;
    engine::GameObject* panel = nullptr;
    engine::GameObject* button = nullptr;
    engine::GameObject* toggle = nullptr;

    void build(engine::Scene& s) {
        panel = &screen_object(s, "Control", 0, 0, 1280, 720);
        button = &screen_object(s, "Swap", 100, 100, 200, 60, panel);
        button->add<engine::Image>();
        button->add<engine::Button>().on_click = [this] { ++clicks; };
        toggle = &screen_object(s, "Sound", 100, 200, 200, 40, panel);
        toggle->add<engine::Toggle>().on_change = [this](bool) { ++toggled; };
    }
};

// What hides a widget from a person hides it from a tap by name too.
TEST(SdlTapByName, ReachesOnlyAWidgetThatIsShown) {
    struct Case {
        const char* what;
        std::function<void(Panel&)> hide;
    };
    const std::vector<Case> cases{
        {"the panel scaled to nothing",
         [](Panel& p) {
             p.panel->transform().set_local_scale({0, 0, 0});
         }},
        {"the panel flat in one direction",
         [](Panel& p) {
             p.panel->transform().set_local_scale({1, 0, 1});
         }},
        {"the widget scaled to nothing",
         [](Panel& p) {
             p.button->transform().set_local_scale({0, 0, 1});
             p.toggle->transform().set_local_scale({0, 0, 1});
         }},
        {"the panel switched off", [](Panel& p) { p.panel->set_active(false); }},
        {"the widgets outside the window",
         [](Panel& p) {
             // The children move with the panel: their left edge goes from 100 to 2100, beyond the
             // canvas width of 1280.
             p.panel->get<engine::RectTransform>()->offset = {2000, 0};
         }},
    };
    for (const auto& c : cases) {
        // Declared before the Window and so destroyed after it, because the scene's callbacks hold
        // this object's address.
        Panel p;
        engine::sdl::SdlOptions o;
        o.script = engine::sdl::parse_script("wait 100\ntap Swap\ntap Sound\n");
        Window w(o);
        w.load([&](engine::Scene& s) { p.build(s); });
        // Hidden after loading but before the clock runs, so the taps due at 100 ms meet the
        // hidden state.
        c.hide(p);
        w.engine->run_for(300);
        EXPECT_EQ(p.clicks, 0) << c.what;
        EXPECT_EQ(p.toggled, 0) << c.what;
        EXPECT_EQ(w.sdl->script_errors(), 0) << c.what; // not a fault of the script
    }
}

TEST(SdlTapByName, ReachesAShownWidget) {
    Panel p;
    engine::sdl::SdlOptions o;
    o.script = engine::sdl::parse_script("wait 100\ntap Swap\ntap Sound\n");
    Window w(o);
    w.load([&](engine::Scene& s) { p.build(s); });
    w.engine->run_for(300);
    EXPECT_EQ(p.clicks, 1);
    EXPECT_EQ(p.toggled, 1);
    // click() acts at once: the count is 2 without running the engine further.
    EXPECT_TRUE(w.engine->click("Swap"));
    EXPECT_EQ(p.clicks, 2);
}

} // namespace
