#include "tests/sdl/window.hpp"

#include "art/pictures.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A panel with a labelled button on it, and a sprite and a notice in the world behind.
struct Board {
    engine::GameObject* button = nullptr;
    engine::GameObject* card = nullptr;
    engine::Text* label = nullptr;
    engine::GameObject* notice = nullptr;

    void build(engine::Scene& s) {
        card = &s.create("Card");
        card->add<engine::Sprite>().image = art::pictures::card(1, 3);
        card->transform().set_local_scale({2, 2, 1});
        auto& panel = screen_object(s, "Panel", 200, 100, 800, 500);
        panel.add<engine::Image>().color = {0.2f, 0.3f, 0.5f, 0.8f};
        button = &screen_object(s, "Play", 300, 300, 360, 54, &panel);
        button->add<engine::Image>();
        button->add<engine::Button>();
        auto& text = screen_object(s, "PlayText", 0, 0, 360, 54, button);
        label = &text.add<engine::Text>();
        label->text = "Play";
        notice = &s.create("Notice");
        auto& t = notice->add<engine::Text>();
        t.world = true;
        t.text = "Knock";
        notice->transform().set_local_position({-6, -3, -1});
    }
};

bool same_pixels(const SDL_Surface& a, const SDL_Surface& b) {
    if (a.w != b.w || a.h != b.h) return false;
    for (int y = 0; y < a.h; ++y)
        if (std::memcmp(static_cast<const char*>(a.pixels) + y * a.pitch,
                        static_cast<const char*>(b.pixels) + y * b.pitch,
                        static_cast<std::size_t>(a.w) * 4) != 0)
            return false;
    return true;
}

// What a redraw of only the changed part leaves on the screen is what a whole frame shows.
TEST(SdlRedraw, DrawingOnlyWhatChangedShowsTheSameAsAWholeFrame) {
    Window w;
    Board b;
    auto& scene = w.load([&](engine::Scene& s) { b.build(s); });
    ASSERT_TRUE(w.sdl->redraw(scene));
    EXPECT_FALSE(w.sdl->redraw(scene)); // nothing changed: nothing drawn

    const std::vector<std::function<void()>> changes{
        [&] {
            b.button->transform().set_local_scale({1.08f, 1.08f, 1});
        },
        [&] {
            b.button->transform().set_local_scale({1.03f, 1.03f, 1});
        },
        [&] { b.label->text = "Spielen"; },
        [&] { b.button->get<engine::Button>()->interactable = false; },
        [&] {
            b.card->transform().set_local_position({1.5f, 0.5f, 0});
        },
        [&] { b.button->set_active(false); },
        [&] { b.notice->get<engine::Text>()->text = "Knocked twice"; },
        [&] {
            b.notice->transform().set_local_scale({1.6f, 1.6f, 1});
        },
        [&] {
            b.notice->transform().set_local_position({-5.2f, -2.4f, -1});
        },
        [&] { b.notice->get<engine::Text>()->text = "Two\nlines"; },
        [&] { b.notice->set_active(false); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        ASSERT_TRUE(w.sdl->redraw(scene)) << "change " << i;
        auto partial = w.sdl->read_pixels();
        auto whole = w.shot();
        ASSERT_TRUE(partial && whole);
        EXPECT_TRUE(same_pixels(*partial, *whole)) << "change " << i;
        // The shot drew a whole frame and leaves the next redraw to draw everything too: that
        // one is done here, so that the next change is drawn only where it lies.
        ASSERT_TRUE(w.sdl->redraw(scene));
        EXPECT_FALSE(w.sdl->redraw(scene));
    }
}

// A scale change of less than half a pixel at the edges is not worth a frame.
TEST(SdlRedraw, ChangeTooSmallToSeeIsNotDrawn) {
    Window w;
    Board b;
    auto& scene = w.load([&](engine::Scene& s) { b.build(s); });
    ASSERT_TRUE(w.sdl->redraw(scene));
    b.button->transform().set_local_scale({1.0003f, 1.0003f, 1});
    EXPECT_FALSE(w.sdl->redraw(scene));
    b.button->transform().set_local_scale({1.02f, 1.02f, 1});
    EXPECT_TRUE(w.sdl->redraw(scene));
}

// What changes under an opaque page over the whole screen cannot be seen: no frame is drawn for
// it, and once the page goes the screen shows the changes all the same.
TEST(SdlRedraw, ChangeUnderAnOpaquePageIsNotDrawn) {
    Window w;
    Board b;
    engine::GameObject* page = nullptr;
    auto& scene = w.load([&](engine::Scene& s) {
        b.build(s);
        page = &screen_object(s, "Page", 0, 0, 1280, 720);
        page->add<engine::Image>().image = art::pictures::background(1);
    });
    ASSERT_TRUE(w.sdl->redraw(scene));
    b.button->transform().set_local_scale({1.08f, 1.08f, 1});
    b.label->text = "Spielen";
    b.card->transform().set_local_position({1.5f, 0.5f, 0});
    EXPECT_FALSE(w.sdl->redraw(scene));

    page->set_active(false);
    ASSERT_TRUE(w.sdl->redraw(scene));
    auto partial = w.sdl->read_pixels();
    auto whole = w.shot();
    ASSERT_TRUE(partial && whole);
    EXPECT_TRUE(same_pixels(*partial, *whole));
    // A page that lets a little through hides nothing.
    page->set_active(true);
    page->get<engine::Image>()->color.a = 0.95f;
    ASSERT_TRUE(w.sdl->redraw(scene));
    b.button->transform().set_local_scale({1, 1, 1});
    EXPECT_TRUE(w.sdl->redraw(scene));
}

} // namespace
