#pragma once

#include "engine/engine.hpp"
#include "engine/sdl/sdl_backend.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::sdl {

// The command-line flags every windowed program shares, and the run they describe:
//
//   CLI::App cli{"Mirvalo"};
//   engine::sdl::RunOptions run;
//   run.add_to(cli);
//   CLI11_PARSE(cli, argc, argv);
//   return engine::sdl::run_app(run, engine::EngineOptions{}, [](engine::Engine& e) {
//       e.register_scene(0, "Menu", build_menu);
//       e.load_scene(0);
//   });
struct RunOptions {
    bool headless = false;
    bool software = false;
    int width = 1280, height = 720;
    std::string input_file;
    std::vector<std::string> screenshots; // "MS:FILE.png"
    std::optional<std::int64_t> exit_after_ms;
    std::string font;
    // The store's key the window's fullscreen follows (see SdlBackend::follow_fullscreen_setting);
    // empty: F11 alone switches it, for the run.
    std::string fullscreen_setting;
    ArtLoader art; // the program's pictures and sounds; no flag sets it

    void add_to(CLI::App& cli);
    // The back end's options: reads the script and the screenshot times. Throws
    // std::runtime_error with a message for the user when one of them is wrong.
    SdlOptions backend_options() const;
    // Headless runs go on the virtual clock; real ones on the real clock.
    void apply(EngineOptions& options) const;
};

// "1500:shot.png" -> {1500, "shot.png"}; throws std::runtime_error otherwise.
Screenshot parse_screenshot(const std::string& flag);

// Opens the window (or the offscreen one), makes the engine with it, lets `setup` register and
// load the scenes, and runs until the program quits. Returns the exit status: the engine's, or
// 1 when the window cannot start, 2 for bad options, 3 when a script step or screenshot failed.
// A headless run without --exit-after ends one second after its last scripted step or
// screenshot (after 10 s when there is none).
//
// On the desktop the loop blocks until the end. In a browser (run_app_web.cpp) it returns 0 at
// once and the page's frame callback runs the loop, after the settings folder has been loaded
// from the browser's storage: whatever the scenes use must be owned by `setup` (copied into the
// run), not by the caller.
int run_app(const RunOptions& run, EngineOptions options,
            const std::function<void(Engine&)>& setup);

// What run_app starts before its loop: the window, the engine with it, set up by `setup`.
struct StartedApp {
    std::unique_ptr<Log> early; // the back end's log until the engine's exists; outlives it
    std::unique_ptr<Engine> engine;
    SdlBackend* sdl = nullptr;
    // The run's exit status from the engine's: 3 when a script step or screenshot failed.
    int exit_status(int engine_status) const;
};
// None when the options or the window fail; `status` then holds the exit status (2 or 1).
std::optional<StartedApp> start_app(const RunOptions& run, EngineOptions options,
                                    const std::function<void(Engine&)>& setup, int& status);

} // namespace engine::sdl
