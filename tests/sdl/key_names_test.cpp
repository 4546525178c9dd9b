// Keys come to the scene by the engine's names for them, not by the window's codes.
#include "tests/sdl/window.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Keys reach the scene by the engine's names for them, whatever SDL calls them.
TEST(SdlKeys, WindowKeysArriveByTheirEngineNames) {
    struct Case {
        SDL_Keycode sdl;
        int key;
    };
    const std::array cases{
        Case{SDLK_RIGHT, engine::key::right},
        Case{SDLK_LEFT, engine::key::left},
        Case{SDLK_UP, engine::key::up},
        Case{SDLK_DOWN, engine::key::down},
        Case{SDLK_TAB, engine::key::tab},
        Case{SDLK_RETURN, engine::key::enter},
        Case{SDLK_SPACE, engine::key::space},
        Case{SDLK_KP_ENTER, engine::key::pad_enter},
        Case{SDLK_q, 'q'},
        Case{SDLK_5, '5'},
        Case{SDLK_F1, engine::key::none},
        Case{SDLK_LSHIFT, engine::key::none},
    };
    Window w;
    w.load([](engine::Scene&) {});
    std::vector<int> got;
    w.engine->set_input_handler([&got](const engine::InputEvent& in) {
        if (in.kind == engine::InputEvent::Kind::Key) got.push_back(in.key);
    });
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = c.sdl;
        SDL_PushEvent(&e);
    }
    w.engine->run_for(50);
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].key) << SDL_GetKeyName(cases[i].sdl);
}

} // namespace
