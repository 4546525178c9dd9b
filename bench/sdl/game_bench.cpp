// CPU time per frame of the real game scene in the window back end: the software renderer at
// 1280x720 on the offscreen driver, three computer opponents, from the deal on, in both looks.
// The figures that count are over the frames in which something moved (the deal, the computer
// players' exchanges, the turns of the cards): each such frame drawn whole, and drawn as the
// window does it, only where it changed.
//   game_bench [--frames N] [--look 0|1] [--seed S] [--shots DIR]
#include "art/art.hpp"
#include "engine/engine.hpp"
#include "engine/sdl/sdl_backend.hpp"
#include "settings/keys.hpp"

#include <CLI/CLI.hpp>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

void BuildBenchGameScene(engine::Scene& scene); // game_bench_scene.cpp

namespace {

constexpr int kGameScene = 1;
constexpr int kShotEvery = 25; // frames between two saved pictures

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

double p95(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() * 95 / 100];
}

struct Run {
    int look = 1;
    int frames = 600;
    std::uint64_t seed = 2;
    bool whole = true; // every frame drawn whole; else only where it changed
    std::string shots; // folder for pictures of the frames; empty: none
};

struct Figures {
    std::vector<double> moving, still;
    std::string renderer;
};

Figures measure(const Run& run) {
    engine::Log log;
    log.set_stderr(false);
    engine::sdl::SdlOptions o;
    o.headless = true;
    o.art = art::load;
    auto backend = std::make_unique<engine::sdl::SdlBackend>(o, log);
    auto& sdl = *backend;
    engine::EngineOptions eo;
    eo.log_stderr = false;
    eo.platform.seed = run.seed;
    engine::Engine engine(eo, std::move(backend));
    sdl.attach(engine);
    settings::write(engine.store(), settings::keys::Des, run.look);
    engine.set_target_frame_rate(30);
    engine.register_scene(kGameScene, "Game", BuildBenchGameScene);
    engine.load_scene_now(kGameScene);

    const engine::Scene& scene = *engine.scene();
    Figures f;
    f.renderer = sdl.renderer_name();
    std::uint64_t last = 0;
    for (int i = 0; i < run.frames; ++i) {
        const double start = cpu_ms();
        engine.run_for(33);
        const std::uint64_t hash = sdl.frame_hash(scene);
        if (run.whole)
            sdl.draw_now(scene);
        else
            sdl.redraw(scene);
        const double spent = cpu_ms() - start;
        (hash != last ? f.moving : f.still).push_back(spent);
        last = hash;
        if (!run.shots.empty() && i % kShotEvery == 0) {
            const auto file = std::filesystem::path(run.shots) /
                              ("look" + std::to_string(run.look) +
                               (run.whole ? "_whole_" : "_changed_") + std::to_string(i) + ".png");
            if (auto pixels = sdl.read_pixels(); !pixels || IMG_SavePNG(pixels.get(), file.c_str()))
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
        }
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"game_bench: CPU time per frame of the game scene, software renderer, 1280x720"};
    Run run;
    int look = -1;
    cli.add_option("--frames", run.frames, "frames to measure (30 a second of game time)")
        ->check(CLI::PositiveNumber);
    cli.add_option("--look", look, "0 old look, 1 new look (default: both)")
        ->check(CLI::Range(0, 1));
    cli.add_option("--seed", run.seed, "seed of the deal");
    cli.add_option("--shots", run.shots,
                   "folder to save every 25th frame in as PNG, drawn whole and drawn where it "
                   "changed, to check that a change to the drawing keeps the picture");
    CLI11_PARSE(cli, argc, argv);
    if (!run.shots.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(run.shots, ec);
    }

    for (int l = 0; l <= 1; ++l) {
        if (look >= 0 && l != look) continue;
        run.look = l;
        run.whole = true;
        const Figures whole = measure(run);
        run.whole = false;
        const Figures changed = measure(run);
        std::printf("game scene, renderer %s, 1280x720, look %d, %d frames\n",
                    whole.renderer.c_str(), l, run.frames);
        std::printf("  frames with moving cards: %4zu, drawn whole: mean %.3f ms CPU, 95th "
                    "percentile %.3f ms\n",
                    whole.moving.size(), mean(whole.moving), p95(whole.moving));
        std::printf("                                   only what changed: mean %.3f ms CPU, 95th "
                    "percentile %.3f ms\n",
                    mean(changed.moving), p95(changed.moving));
        std::printf("  frames without change:    %4zu, drawn whole: mean %.3f ms CPU, not drawn: "
                    "mean %.3f ms\n",
                    whole.still.size(), mean(whole.still), mean(changed.still));
    }
    return 0;
}
