// The window as a person sizes it: the bars beside the 16:9 view after each size change, and
// fullscreen by F11 or by a setting. A window (not the headless picture) on SDL's offscreen
// driver, drawn with the software renderer.
#include "tests/sdl/window.hpp"

#include "art/pictures.hpp"
#include "engine/sdl/script.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr Pixel kBar{10, 10, 14, 255}; // the colour of the bars beside the view
constexpr Pixel kStale{255, 0, 255, 255};

bool same(const Pixel& a, const Pixel& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// An engine on a window of the offscreen driver, as a windowed run has it.
struct ShownWindow : Window {
    explicit ShownWindow(engine::sdl::SdlOptions o = {}) : Window(std::move(o), true) {}
};

// The table's picture over the whole view, and a button on it.
void Table(engine::Scene& s) {
    screen_object(s, "Table", 0, 0, 1280, 720).add<engine::Image>().image =
        art::pictures::background(1);
    auto& b = screen_object(s, "Play", 540, 330, 200, 60);
    b.add<engine::Image>();
    b.add<engine::Button>();
}

// After every size change the bars hold the bars' colour, whatever the window held there
// before (here: a colour no frame draws), and the view shows no pixel of it either.
TEST(SdlWindowSize, BarsAreDrawnAgainAfterEverySizeChange) {
    ShownWindow w;
    auto& scene = w.load(Table);
    ASSERT_TRUE(w.sdl->redraw(scene));
    struct Size {
        int w, h;
    };
    // Bars left and right, top and bottom, none, and again at the sides after a partial change.
    for (const Size size :
         {Size{1600, 720}, Size{1280, 1000}, Size{1280, 720}, Size{1000, 900}, Size{1500, 600}}) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        SDL_SetWindowSize(w.sdl->window(), size.w, size.h);
        // What the window system leaves in a resized window: old pixels anywhere.
        SDL_SetRenderDrawColor(w.sdl->renderer(), kStale.r, kStale.g, kStale.b, 255);
        SDL_RenderClear(w.sdl->renderer());
        w.engine->run_for(50); // the window event, then the frame
        auto shot = w.sdl->read_pixels();
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->w, size.w);
        ASSERT_EQ(shot->h, size.h);
        const SDL_FRect& v = engine::sdl::View::fit(size.w, size.h).viewport;
        int stale = 0, wrong_bar = 0;
        for (int y = 0; y < shot->h; ++y)
            for (int x = 0; x < shot->w; ++x) {
                const Pixel p = pixel_at(*shot, x, y);
                if (same(p, kStale)) ++stale;
                const SDL_FPoint at{static_cast<float>(x), static_cast<float>(y)};
                if (!SDL_PointInFRect(&at, &v) && !same(p, kBar)) ++wrong_bar;
            }
        EXPECT_EQ(stale, 0);
        EXPECT_EQ(wrong_bar, 0);
    }
}

// A change inside the view after a resize is drawn where it lies: the bars stay as they were.
TEST(SdlWindowSize, ChangeAfterAResizeKeepsTheBars) {
    ShownWindow w;
    auto& scene = w.load(Table);
    SDL_SetWindowSize(w.sdl->window(), 1600, 720);
    w.engine->run_for(50);
    scene.find("Play")->transform().set_local_scale({1.1f, 1.1f, 1});
    ASSERT_TRUE(w.sdl->redraw(scene));
    auto shot = w.sdl->read_pixels();
    ASSERT_TRUE(shot);
    for (const int x : {0, 159, 1441, 1599})
        for (const int y : {0, 360, 719})
            EXPECT_TRUE(same(pixel_at(*shot, x, y), kBar)) << x << "," << y;
}

TEST(SdlWindowSize, F11SwitchesFullscreenAndWritesTheSetting) {
    ShownWindow w;
    w.load(Table);
    w.sdl->follow_fullscreen_setting("Fullscreen");
    EXPECT_FALSE(w.sdl->fullscreen());
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F11;
    int keys = 0;
    w.engine->set_input_handler([&keys](const engine::InputEvent& in) {
        keys += in.kind == engine::InputEvent::Kind::Key;
    });
    SDL_PushEvent(&e);
    w.engine->run_for(50);
    EXPECT_TRUE(w.sdl->fullscreen());
    EXPECT_NE(SDL_GetWindowFlags(w.sdl->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(w.engine->store().get_int("Fullscreen", -1), 1);
    EXPECT_EQ(keys, 0); // F11 is the window's, not the scene's
    SDL_PushEvent(&e);
    w.engine->run_for(50);
    EXPECT_FALSE(w.sdl->fullscreen());
    EXPECT_EQ(SDL_GetWindowFlags(w.sdl->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(w.engine->store().get_int("Fullscreen", -1), 0);
}

// Whatever writes the setting (the options page), the window follows at the next frame; and
// a stored choice holds from the start.
TEST(SdlWindowSize, WindowFollowsTheFullscreenSetting) {
    ShownWindow w;
    w.load(Table);
    w.engine->store().set_int("Fullscreen", 1);
    w.sdl->follow_fullscreen_setting("Fullscreen");
    EXPECT_TRUE(w.sdl->fullscreen()) << "applied at once";
    for (const int value : {0, 1, 0}) {
        w.engine->store().set_int("Fullscreen", value);
        w.engine->run_for(50);
        EXPECT_EQ(w.sdl->fullscreen(), value != 0);
        EXPECT_EQ((SDL_GetWindowFlags(w.sdl->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0,
                  value != 0);
    }
}

// Headless there is no screen to fill: a scripted F11 still switches the choice and stores it.
TEST(SdlWindowSize, HeadlessF11StoresTheChoice) {
    engine::sdl::SdlOptions o;
    o.script = engine::sdl::parse_script("wait 100\nkey F11\n");
    Window w(o);
    w.load(Table);
    w.sdl->follow_fullscreen_setting("Fullscreen");
    w.engine->run_for(200);
    EXPECT_TRUE(w.sdl->fullscreen());
    EXPECT_EQ(w.engine->store().get_int("Fullscreen", 0), 1);
    auto shot = w.shot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->w, 1280); // the headless picture keeps its size
}

} // namespace
