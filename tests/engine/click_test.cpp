/*
 * Puts a button under a panel, changes one of the two, and checks whether a click by the button's
 * name still gets through. Each table row builds a new engine and scene, so one row's change
 * cannot leak into the next. The change is applied after loading, through pointers filled in by
 * the scene builder. Two results must then agree with the row: what click returns, and how often
 * the button's handler ran.
 */
#include "engine/widgets.hpp"
#include "helpers.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace engine;
using engine_test::load_scene;
using engine_test::quiet_options;

// A button on a panel: what hides either from a person keeps a click by name from it too.
TEST(EngineClick, ReachesOnlyAButtonThatIsShown) {
    struct Case {
        const char* what;
        std::function<void(GameObject& panel, GameObject& button)> change;
        bool clicked;
    };
    const Case cases[] = {
        {"shown", [](GameObject&, GameObject&) {}, true},
        {"panel scaled to nothing",
         [](GameObject& p, GameObject&) {
             p.transform().set_local_scale({0, 0, 0});
         },
         false},
        {"panel flat in one direction",
         [](GameObject& p, GameObject&) {
             // One zero axis is enough: at 1, 0, 1 the panel has no area left, so the button under
             // it must refuse the click.
             p.transform().set_local_scale({1, 0, 1});
         },
         false},
        {"button scaled to nothing",
         [](GameObject&, GameObject& b) {
             b.transform().set_local_scale({0, 0, 1});
         },
         false},
        {"panel switched off", [](GameObject& p, GameObject&) { p.set_active(false); }, false},
        {"button not clickable",
         [](GameObject&, GameObject& b) { b.get<Button>()->interactable = false; }, false},
        {"panel shown larger",
         [](GameObject& p, GameObject&) {
             p.transform().set_local_scale({1.342282f, 1.342282f, 1.342282f});
         },
         true},
    };
    for (const auto& c : cases) {
        Engine e(quiet_options());
        int clicks = 0;
        GameObject* panel = nullptr;
        GameObject* button = nullptr;
        load_scene(e, [&](Scene& s) {
            panel = &s.create("Panel");
            button = &s.create("Restart", panel);
            button->add<Button>().on_click = [&clicks] { ++clicks; };
        });
        c.change(*panel, *button);
        EXPECT_EQ(e.click("Restart"), c.clicked) << c.what;
        EXPECT_EQ(clicks, c.clicked ? 1 : 0) << c.what;
    }
}

} // namespace
