#include "app/app_setup.hpp"

#include "app/game_scene.hpp"
#include "app/menu_scene.hpp"

void RegisterMirvaloScenes(engine::Engine& engine, Analytics* usage, GameServices* services) {
    engine.register_scene(kMenuSceneIndex, "Menu", [usage, services](engine::Scene& s) {
        BuildMenuScene(s, MenuSceneHooks{services, usage});
    });
    engine.register_scene(kGameSceneIndex, "Game", [usage, services](engine::Scene& s) {
        GameSceneHooks hooks;
        hooks.services = services;
        hooks.usage = usage;
        BuildGameScene(s, hooks);
    });
    engine.load_scene(kMenuSceneIndex);
}
