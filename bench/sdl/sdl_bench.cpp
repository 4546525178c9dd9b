// CPU time per frame of the window back end: the software renderer at 1280x720 on the offscreen
// driver while cards move and turn, plus what an unchanged frame costs (layout and the change
// check, no drawing).
//   sdl_bench [--frames N] [--cards N] [--look 0|1]
#include "art/art.hpp"
#include "engine/engine.hpp"
#include "engine/sdl/sdl_backend.hpp"
#include "tools/sdl-demo/demo_scene.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// Three loops over one loaded scene are timed on the process's CPU clock: step and draw, step
// alone, and the frame hash alone. The back end has to be attached and the scene loaded and run in
// before the first reading. The loops share one engine, so the second goes on in game time where
// the first stopped.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The clock is read only around the whole loop, so the cost of reading it is spread over the
// frames. frames must be above 0 for the division, which the check on --frames ensures.
double per_frame(int frames, const std::function<void()>& frame) {
    const double start = cpu_ms();
    for (int i = 0; i < frames; ++i)
        frame();
    return (cpu_ms() - start) / frames;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"sdl_bench: CPU time per frame of the software renderer at 1280x720"};
    int frames = 300;
    demo::DemoOptions demo;
    demo.moving_cards = 32;
    cli.add_option("--frames", frames, "frames to measure")->check(CLI::PositiveNumber);
    cli.add_option("--cards", demo.moving_cards, "moving cards")->check(CLI::Range(0, 32));
    cli.add_option("--look", demo.look, "0 old look, 1 new look")->check(CLI::Range(0, 1));
    CLI11_PARSE(cli, argc, argv);

    engine::Log log;
    log.set_stderr(false);
    engine::sdl::SdlOptions o;
    o.headless = true;
    o.art = art::load;
    auto backend = std::make_unique<engine::sdl::SdlBackend>(o, log);
    // The unique_ptr is moved into the engine below; this reference is what still reaches the back
    // end for attaching, drawing and hashing.
    auto& sdl = *backend;
    engine::EngineOptions eo;
    eo.log_stderr = false;
    engine::Engine engine(eo, std::move(backend));
    sdl.attach(engine);
    engine.set_target_frame_rate(30);
    engine.register_scene(0, "Bench", [&](engine::Scene& s) { demo::build_demo_scene(s, demo); });
    engine.load_scene_now(0);
    engine.run_for(1000); // text and pictures warm

    const engine::Scene& scene = *engine.scene();
    // About one frame at 30 per second (1000 / 30 = 33.3 ms); 300 frames make 9900 ms of game
    // time.
    auto step = [&] { engine.run_for(33); };
    const double moving = per_frame(frames, [&] {
        step();
        sdl.draw_now(scene);
    });
    const double logic = per_frame(frames, step);
    // No step runs between these calls, so game time stands still and the same scene is hashed
    // each time.
    const double idle = per_frame(frames, [&] { (void)sdl.frame_hash(scene); });
    std::printf("renderer %s, 1280x720, %d moving cards, %d frames\n", sdl.renderer_name(),
                demo.moving_cards, frames);
    std::printf("  frame with moving cards (animation, layout, draw, present): %.3f ms CPU\n",
                moving);
    std::printf("  of which the engine's step without drawing:                  %.3f ms CPU\n",
                logic);
    std::printf("  unchanged frame (layout and change check, nothing drawn):    %.3f ms CPU\n",
                idle);
    return 0;
}
