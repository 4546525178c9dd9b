// Kept apart from game_bench.cpp: the table's class is called `main`, which the program's own
// main() would shadow.
#include "app/game_scene.hpp"

void BuildBenchGameScene(engine::Scene& scene) {
    BuildGameScene(scene);
}
