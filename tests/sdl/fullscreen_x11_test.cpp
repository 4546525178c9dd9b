// Fullscreen on an X server without a window manager, as a bare Xvfb or a kiosk has it: nobody
// answers the request, so the window covers the screen by itself, and the picture is the whole
// canvas letterboxed on the screen, not a picture for the screen cut to the old window. The
// test starts its own Xvfb on a free display and stops it.
#include "tests/sdl/window.hpp"

#include "engine/sdl/frame.hpp"
#include "engine/sdl/x11_window.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kScreenW = 1600, kScreenH = 1000;

// An X server of the test's own; `display` is empty when none could be started.
struct Xvfb {
    pid_t pid = 0;
    std::string display;

    Xvfb() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const std::string screen =
            std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24";
        const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                              screen.c_str(), "-nolisten",  "tcp",      nullptr};
        const bool started =
            posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
        ::close(fds[1]);
        if (!started) {
            pid = 0;
            ::close(fds[0]);
            return;
        }
        // The server writes its display number once it takes connections.
        char c = 0;
        std::string number;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty()) display = ":" + number;
    }
    ~Xvfb() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

struct Sizes {
    SDL_Point sdl{}, real{}, output{};
    SDL_FRect view{};
};

Sizes SizesOf(Window& w) {
    Sizes s;
    SDL_GetWindowSize(w.sdl->window(), &s.sdl.x, &s.sdl.y);
    s.real = engine::sdl::x11_window_size(w.sdl->window()).value_or(SDL_Point{-1, -1});
    SDL_GetRendererOutputSize(w.sdl->renderer(), &s.output.x, &s.output.y);
    s.view = w.sdl->layout_of(*w.engine->scene()).view.viewport;
    return s;
}

TEST(SdlFullscreenX11, WithoutAWindowManagerTheWindowCoversTheScreenAndBack) {
    Xvfb server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to start";
    ::setenv("DISPLAY", server.display.c_str(), 1);
    Window w({}, true);
    w.load([](engine::Scene& s) {
        screen_object(s, "Table", 0, 0, 1280, 720).add<engine::Image>().image = "white";
    });
    w.engine->run_for(100);
    ASSERT_EQ(SizesOf(w).real.x, 1280) << "not on the X server";

    struct Step {
        bool fullscreen;
        int w, h;
        SDL_FRect view;
    };
    // Letterboxed on the 16:10 screen: the 16:9 canvas whole, bars above and below.
    const Step steps[] = {{true, kScreenW, kScreenH, {0, 50, 1600, 900}},
                          {false, 1280, 720, {0, 0, 1280, 720}},
                          {true, kScreenW, kScreenH, {0, 50, 1600, 900}},
                          {false, 1280, 720, {0, 0, 1280, 720}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.fullscreen ? "fullscreen" : "windowed");
        w.sdl->set_fullscreen(step.fullscreen);
        w.engine->run_for(100);
        const Sizes s = SizesOf(w);
        EXPECT_EQ(s.real.x, step.w);
        EXPECT_EQ(s.real.y, step.h);
        EXPECT_EQ(s.sdl.x, step.w);
        EXPECT_EQ(s.sdl.y, step.h);
        EXPECT_EQ(s.output.x, step.w);
        EXPECT_EQ(s.output.y, step.h);
        EXPECT_FLOAT_EQ(s.view.x, step.view.x);
        EXPECT_FLOAT_EQ(s.view.y, step.view.y);
        EXPECT_FLOAT_EQ(s.view.w, step.view.w);
        EXPECT_FLOAT_EQ(s.view.h, step.view.h);
    }
}

} // namespace
