/*
 * Sends taps, text and keys through the SDL window and checks what they do to the scene, first as
 * direct calls and SDL events, then as timed scripts. Input takes effect while the engine runs, so
 * a test queues it, runs the engine for some milliseconds and then looks at the page's click
 * count, its ended text or the components. Scripts are parsed into the options before the window
 * is built, and their steps fall due on the engine's clock. The last tests look at the parser
 * alone, without a window.
 */
#include "tests/sdl/window.hpp"

#include "art/pictures.hpp"
#include "engine/sdl/script.hpp"

#include <gtest/gtest.h>

namespace {

using engine::sdl::ScriptStep;

// A page (scaled like the menu's pages) holding a button, a toggle and an input field.
struct Page {
    int clicks = 0;
    std::string ended;
    engine::GameObject* page = nullptr;
    engine::GameObject* button = nullptr;

    // The widgets are children of the page, so scaling the page moves, grows or hides them
    // together. The callbacks keep this, so the Page must stay at its address for as long as the
    // scene can call them.
    void build(engine::Scene& s) {
        page = &screen_object(s, "Page", 0, 0, 1280, 720);
        button = &screen_object(s, "Play", 100, 100, 200, 60, page);
        button->add<engine::Image>();
        button->add<engine::Button>().on_click = [this] { ++clicks; };
        screen_object(s, "Sound", 100, 200, 200, 40, page).add<engine::Toggle>();
        auto& field = screen_object(s, "Name", 100, 300, 300, 48, page).add<engine::InputField>();
        field.max_length = 12;
        field.on_end = [this](const std::string& t) { ended = t; };
    }
};

struct Fixture : testing::Test {
    Window w;
    Page p;
    void SetUp() override {
        w.load([this](engine::Scene& s) { p.build(s); });
    }
    // Runs the engine after the tap so that its effect can be checked as soon as this returns.
    void tap(float x, float y) {
        w.sdl->tap(x, y);
        w.engine->run_for(100);
    }
};

TEST_F(Fixture, TapOnAButtonByPositionClicksIt) {
    // The button covers 100..300 x 100..160, so this is its centre.
    tap(200, 130);
    EXPECT_EQ(p.clicks, 1);
    tap(50, 50); // beside it
    EXPECT_EQ(p.clicks, 1);
}

TEST_F(Fixture, TapOnAButtonThatIsNotClickableOrHiddenDoesNothing) {
    p.button->get<engine::Button>()->interactable = false;
    tap(200, 130);
    EXPECT_EQ(p.clicks, 0);
    p.button->get<engine::Button>()->interactable = true;
    p.page->transform().set_local_scale({0, 0, 0}); // pages are hidden by scale 0
    tap(200, 130);
    EXPECT_EQ(p.clicks, 0);
    p.page->transform().set_local_scale({1.234568f, 1.234568f, 1});
    // Scaled about its top left pivot: the button now lies at 123..370 x 123..197.
    tap(360, 190);
    // The tap at 360, 190 lies outside the unscaled button, which ends at 300 x 160, so a hit
    // shows that the scale is followed. A count of exactly 1 also shows that the two earlier taps
    // were dropped, not held back.
    EXPECT_EQ(p.clicks, 1);
}

TEST_F(Fixture, ImageOnTopTakesTheTapButATextOrADecorationDoesNot) {
    auto& s = *w.engine->scene();
    auto& label = screen_object(s, "Label", 100, 100, 200, 60, p.button);
    label.add<engine::Text>().text = "Play";
    tap(200, 130);
    EXPECT_EQ(p.clicks, 1); // the button's own label passes the tap to it
    // Created after the page and as large as the canvas, the dialog lies over the button. Its
    // image is half transparent and still takes the tap, so the count stays at 1 until raycast is
    // switched off.
    auto& dialog = screen_object(s, "Dialog", 0, 0, 1280, 720);
    dialog.add<engine::Image>().color = {0, 0, 0, 0.5f};
    tap(200, 130);
    EXPECT_EQ(p.clicks, 1);
    dialog.get<engine::RectTransform>()->raycast = false;
    tap(200, 130);
    EXPECT_EQ(p.clicks, 2);
}

TEST_F(Fixture, ToggleFlipsAndInputFieldTakesUmlautsAndBackspace) {
    tap(150, 220);
    EXPECT_TRUE(w.engine->scene()->find("Sound")->get<engine::Toggle>()->is_on);
    // The tap puts the field into editing; the text and key events that follow carry no position
    // and go to the field being edited.
    tap(200, 320);
    auto* field = w.engine->scene()->find("Name")->get<engine::InputField>();
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The text has 6 characters but 8 bytes in UTF-8, as the two umlauts take two bytes each. The
    // copy is bounded by the event's own fixed buffer.
    SDL_strlcpy(e.text.text, "Jörg Ä", sizeof e.text.text);
    SDL_PushEvent(&e);
    w.engine->run_for(50);
    EXPECT_EQ(field->text, "Jörg Ä");
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_BACKSPACE;
    SDL_PushEvent(&e);
    w.engine->run_for(50);
    // Backspace has to take away both bytes of the last umlaut; removing a single byte would leave
    // a broken character.
    EXPECT_EQ(field->text, "Jörg ");
    tap(900, 600); // elsewhere: editing ends
    EXPECT_EQ(p.ended, "Jörg ");
}

TEST_F(Fixture, EscapeIsTheBackKey) {
    bool back = false;
    // The flag latches: the run spans several frames, and a later frame without the key must not
    // clear it.
    w.engine->scene()->on_frame([&] { back = back || w.engine->back_pressed(); });
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
    w.engine->run_for(50);
    EXPECT_TRUE(back);
}

// A script taps by name and by position at its times, on the engine's clock.
TEST(SdlScript, TapsReachTheButtonByNameAndByPositionAtTheirTimes) {
    engine::sdl::SdlOptions o;
    // Waits add up, so the tap by name is due at 300 ms and the other two at 500 ms. The runs
    // below end at 299, 339 and 539 ms, which puts each group of taps between two checks.
    o.script = engine::sdl::parse_script("wait 300\ntap Play\nwait 200\ntap 200 130\ntap Nobody\n");
    Window w(o);
    Page p;
    w.load([&](engine::Scene& s) { p.build(s); });
    w.engine->run_for(299);
    EXPECT_EQ(p.clicks, 0);
    w.engine->run_for(40); // the first frame at or after 300 ms
    EXPECT_EQ(p.clicks, 1);
    EXPECT_EQ(w.sdl->script_errors(), 0);
    w.engine->run_for(200);
    EXPECT_EQ(p.clicks, 2);
    EXPECT_EQ(w.sdl->script_errors(), 1); // no object is named "Nobody"
}

TEST(SdlScript, KeyBackInAScriptIsTheBackKey) {
    engine::sdl::SdlOptions o;
    o.script = engine::sdl::parse_script("wait 100\nkey back\n");
    Window w(o);
    bool back = false;
    w.load([&](engine::Scene& s) { s.on_frame([&] { back = back || w.engine->back_pressed(); }); });
    w.engine->run_for(90);
    EXPECT_FALSE(back);
    w.engine->run_for(30);
    EXPECT_TRUE(back);
}

TEST(SdlScript, ParsesEveryCommandWithItsTime) {
    const auto steps = engine::sdl::parse_script("# a run\n"
                                                 "wait 500\n"
                                                 "tap Play   # by name\n"
                                                 "tap 640 360\n"
                                                 "at 2000\n"
                                                 "key Escape\n"
                                                 "wait 20\n"
                                                 "type Jörg #1\n"
                                                 "screenshot a.png\n"
                                                 "quit\n");
    // Nine commands give six steps: the two waits and the "at" only move the time. A wait adds to
    // it and "at" sets it, so the key is due at 2000 ms and the typing at 2000 + 20 = 2020 ms.
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].kind, ScriptStep::Kind::TapName);
    EXPECT_EQ(steps[0].text, "Play");
    EXPECT_EQ(steps[0].at_ms, 500);
    EXPECT_EQ(steps[1].kind, ScriptStep::Kind::TapPoint);
    EXPECT_EQ(steps[1].x, 640);
    EXPECT_EQ(steps[1].y, 360);
    EXPECT_EQ(steps[2].kind, ScriptStep::Kind::Key);
    EXPECT_EQ(steps[2].at_ms, 2000);
    // The "#1" belongs to the typed text, while "# by name" after the first tap was dropped as a
    // comment.
    EXPECT_EQ(steps[3].text, "Jörg #1");
    EXPECT_EQ(steps[3].at_ms, 2020);
    EXPECT_EQ(steps[4].kind, ScriptStep::Kind::Screenshot);
    EXPECT_EQ(steps[5].kind, ScriptStep::Kind::Quit);
}

TEST(SdlScript, RejectsWhatItDoesNotKnowNamingTheLine) {
    for (const char* bad : {"jump 3", "wait soon", "tap", "screenshot", "at -5"}) {
        try {
            engine::sdl::parse_script(std::string("wait 1\n") + bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
        }
    }
}

} // namespace
