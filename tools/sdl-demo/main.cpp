/*
 * Reads the shared window options and two demo settings from the command line, then runs the
 * engine at 30 frames a second with a single scene built from those settings. A back press ends
 * the program.
 */
#include "art/art.hpp"
#include "engine/sdl/run_options.hpp"
#include "tools/sdl-demo/demo_scene.hpp"

#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
    CLI::App cli{"mirvalo-sdl-demo: the window back end on a small table (moving cards, widgets)"};
    engine::sdl::RunOptions run;
    run.add_to(cli);
    run.art = art::load;
    demo::DemoOptions demo;
    cli.add_option("--cards", demo.moving_cards, "number of moving cards")
        ->check(CLI::Range(0, 32));
    cli.add_option("--look", demo.look, "0 old look, 1 new look")->check(CLI::Range(0, 1));
    CLI11_PARSE(cli, argc, argv);
    engine::EngineOptions options;
    return engine::sdl::run_app(run, options, [&](engine::Engine& engine) {
        engine.set_target_frame_rate(30);
        // The builder keeps a reference to demo, which stays valid because main does not return
        // before run_app does.
        engine.register_scene(0, "Demo", [&](engine::Scene& s) {
            demo::build_demo_scene(s, demo);
            s.on_frame([&engine] {
                if (engine.back_pressed()) engine.quit();
            });
        });
        engine.load_scene(0);
    });
}
