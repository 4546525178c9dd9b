// CPU time per frame of the real game scene in the window back end: the software renderer at
// 1280x720 on the offscreen driver, three computer opponents, from the deal on. Every frame is
// drawn; the figure that counts is the mean over the frames in which something moved (the
// deal, the computer players' exchanges, the turns of the cards).
//   game_bench [--frames N] [--look 0|1] [--seed S]
#include "engine/engine.hpp"
#include "engine/sdl/sdl_backend.hpp"
#include "settings/keys.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

void BuildBenchGameScene(engine::Scene& scene); // game_bench_scene.cpp

namespace {

constexpr int kGameScene = 1;

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"game_bench: CPU time per frame of the game scene, software renderer, 1280x720"};
    int frames = 600;
    int look = 1;
    std::uint64_t seed = 2;
    cli.add_option("--frames", frames, "frames to measure (30 a second of game time)")
        ->check(CLI::PositiveNumber);
    cli.add_option("--look", look, "0 old look, 1 new look")->check(CLI::Range(0, 1));
    cli.add_option("--seed", seed, "seed of the deal");
    CLI11_PARSE(cli, argc, argv);

    engine::Log log;
    log.set_stderr(false);
    engine::sdl::SdlOptions o;
    o.headless = true;
    auto backend = std::make_unique<engine::sdl::SdlBackend>(o, log);
    auto& sdl = *backend;
    engine::EngineOptions eo;
    eo.log_stderr = false;
    eo.platform.seed = seed;
    engine::Engine engine(eo, std::move(backend));
    sdl.attach(engine);
    settings::write(engine.store(), settings::keys::Des, look);
    engine.set_target_frame_rate(30);
    engine.register_scene(kGameScene, "Game", BuildBenchGameScene);
    engine.load_scene_now(kGameScene);

    const engine::Scene& scene = *engine.scene();
    std::vector<double> moving, still;
    std::uint64_t last = 0;
    for (int i = 0; i < frames; ++i) {
        const double start = cpu_ms();
        engine.run_for(33);
        const std::uint64_t hash = sdl.frame_hash(scene);
        sdl.draw_now(scene);
        const double spent = cpu_ms() - start;
        (hash != last ? moving : still).push_back(spent);
        last = hash;
    }
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
    };
    auto p95 = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() * 95 / 100];
    };
    std::printf("game scene, renderer %s, 1280x720, look %d, %d frames\n", sdl.renderer_name(),
                look, frames);
    std::printf("  frames with moving cards: %4zu, mean %.3f ms CPU, 95th percentile %.3f ms\n",
                moving.size(), mean(moving), p95(moving));
    std::printf("  frames without change:    %4zu, mean %.3f ms CPU (drawn anyway)\n", still.size(),
                mean(still));
    return 0;
}
