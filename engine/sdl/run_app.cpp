/*
 * Blocks until the engine's loop ends; when start_app gives nothing, its status is returned and no
 * loop runs.
 */
#include "engine/sdl/run_options.hpp"

namespace engine::sdl {

int run_app(const RunOptions& run, EngineOptions options,
            const std::function<void(Engine&)>& setup) {
    int status = 0;
    auto app = start_app(run, std::move(options), setup, status);
    if (!app) return status;
    return app->exit_status(app->engine->run());
}

} // namespace engine::sdl
