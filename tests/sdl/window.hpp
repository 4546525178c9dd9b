#pragma once

#include "art/art.hpp"
#include "engine/engine.hpp"
#include "engine/sdl/sdl_backend.hpp"
#include "engine/ui_layout.hpp"
#include "engine/widgets.hpp"

#include <functional>
#include <memory>

// An engine on the offscreen window, as the headless runs use it; `shown`: on a window of SDL's
// offscreen driver drawn with the software renderer, as a windowed run has it. The game's
// pictures and sounds are there unless the options bring other art.
struct Window {
    engine::Log log;
    engine::sdl::SdlBackend* sdl = nullptr;
    std::unique_ptr<engine::Engine> engine;

    explicit Window(engine::sdl::SdlOptions o = {}, bool shown = false) {
        log.set_stderr(false);
        if (shown) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
            o.software = true;
        } else {
            o.headless = true;
        }
        if (!o.art) o.art = art::load;
        auto backend = std::make_unique<engine::sdl::SdlBackend>(o, log);
        sdl = backend.get();
        engine::EngineOptions eo;
        eo.log_stderr = false;
        engine = std::make_unique<engine::Engine>(eo, std::move(backend));
        sdl->attach(*engine);
    }

    engine::Scene& load(std::function<void(engine::Scene&)> build) {
        engine->register_scene(0, "Test", std::move(build));
        engine->load_scene_now(0);
        return *engine->scene();
    }

    engine::sdl::Owned<SDL_Surface> shot() { return sdl->capture(*engine->scene()); }
};

struct Pixel {
    int r, g, b, a;
};

inline Pixel pixel_at(const SDL_Surface& s, int x, int y) {
    const auto* p = static_cast<const std::uint8_t*>(s.pixels) + y * s.pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A screen rectangle on the 1280x720 canvas, anchored at its top left corner.
inline engine::GameObject& screen_object(engine::Scene& scene, const std::string& name, float x,
                                         float y, float w, float h,
                                         engine::GameObject* parent = nullptr) {
    auto& o = scene.create(name, parent);
    auto& rt = o.add<engine::RectTransform>();
    rt.anchor = {0, 0};
    rt.pivot = {0, 0};
    rt.offset = {x, y};
    rt.size = {w, h};
    return o;
}
