// run_app in a browser: the page's frame callback drives the engine, one turn a frame.
#include "engine/platform.hpp"
#include "engine/sdl/run_options.hpp"
#include "engine/web/storage.hpp"

#include <emscripten.h>

#include <cstdio>
#include <exception>
#include <optional>

namespace engine::sdl {

namespace {

// clang-format off
// The page shows the end of the game (or why it could not start); see app/web/index.html.
EM_JS(void, tell_page_ended, (int status, bool started), {
    if (Module.mirvaloEnded) Module.mirvaloEnded(status, started);
});
EM_JS(void, tell_page_running, (), {
    if (Module.mirvaloRunning) Module.mirvaloRunning();
});
// clang-format on

struct WebRun {
    RunOptions run;
    EngineOptions options;
    std::function<void(Engine&)> setup;
    web::PersistentFolder folder;
    std::optional<StartedApp> app;

    WebRun(RunOptions r, EngineOptions o, std::function<void(Engine&)> s)
        : run(std::move(r)), options(std::move(o)), setup(std::move(s)),
          folder(Platform::data_folder(options.home)) {}

    void end(int status, bool started) {
        emscripten_cancel_main_loop();
        tell_page_ended(status, started);
    }

    // Nothing above catches what a frame throws: it ends the run with its message.
    void frame() {
        try {
            turn();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
            end(1, app.has_value());
        }
    }

    void turn() {
        if (!app) {
            // The store opens with the engine: only once the browser's copy is loaded.
            if (!folder.ready()) return;
            int status = 0;
            app = start_app(run, std::move(options), setup, status);
            if (!app) return end(status, false);
            tell_page_running();
        }
        Engine& engine = *app->engine;
        const bool going = engine.run_due();
        folder.keep(engine.store().writes());
        if (!going) end(app->exit_status(engine.exit_status()), true);
    }
};

} // namespace

int run_app(const RunOptions& run, EngineOptions options,
            const std::function<void(Engine&)>& setup) {
    // The run outlives this call and the caller's main(): the browser calls it back once per
    // frame (0: at its own rate) for as long as the page is open, and the page's end frees all.
    auto web = std::make_unique<WebRun>(run, std::move(options), setup);
    emscripten_set_main_loop_arg([](void* w) { static_cast<WebRun*>(w)->frame(); }, web.release(),
                                 0, false);
    return 0;
}

} // namespace engine::sdl
