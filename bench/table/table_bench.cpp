// The engine loop on the virtual clock: a five-seat table dealing and handing turns round among
// stand-ins that pass, with the middle replaced after every row. Prints turns per CPU second.
#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
struct Passer : TableObserver {
    long turns = 0;
    bool PlayTurn(main& t, int) override {
        ++turns;
        if (t.GameHasStarted) ++t.Playerinrowhaswipe;
        t.NextPlayer(false);
        return true;
    }
};
} // namespace

int RunTableBench(int argc, char** argv) {
    const long target = argc > 1 ? std::atol(argv[1]) : 200000;
    engine::EngineOptions o;
    o.platform.seed = 1;
    o.log_stderr = false;
    o.log_level = engine::LogLevel::Error;
    o.skip_idle_frames = true;
    engine::Engine eng(o);
    settings::write(eng.store(), settings::keys::Player, 4);
    Passer passer;
    eng.register_scene(kGameSceneIndex, "Game", [&](engine::Scene& s) {
        GameSceneHooks h;
        h.observer = &passer;
        BuildGameScene(s, h);
    });
    const std::clock_t start = std::clock();
    long tables = 0;
    while (passer.turns < target) {
        // A passing table never ends its round; a new scene is a new table with a new deal.
        eng.load_scene_now(kGameSceneIndex);
        ++tables;
        const long until = passer.turns + 2000;
        while (passer.turns < until && eng.step()) {
        }
    }
    const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("{\"turns\":%ld,\"tables\":%ld,\"cpu_seconds\":%.3f,\"turns_per_cpu_second\":%.0f,"
                "\"virtual_seconds\":%.1f}\n",
                passer.turns, tables, cpu, static_cast<double>(passer.turns) / cpu,
                static_cast<double>(eng.now()) / 1000.0);
    return 0;
}
