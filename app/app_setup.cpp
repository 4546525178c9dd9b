#include "app/app_setup.hpp"

#include "app/game_scene.hpp"
#include "app/menu_scene.hpp"
#include "app/services_screens.hpp"
#include "services/GameServices.hpp"

void RegisterMirvaloScenes(engine::Engine& engine, Analytics* usage, GameServices* services,
                           net::Session* online) {
    engine.register_scene(kMenuSceneIndex, "Menu", [usage, services, online](engine::Scene& s) {
        MenuSceneHooks hooks;
        hooks.services = services;
        hooks.usage = usage;
        hooks.online = online;
        BuildMenuScene(s, hooks);
    });
    engine.register_scene(kGameSceneIndex, "Game", [usage, services, online](engine::Scene& s) {
        GameSceneHooks hooks;
        hooks.services = services;
        hooks.usage = usage;
        hooks.online = online;
        BuildGameScene(s, hooks);
    });
    // The client's screens are drawn by the app, over whichever scene has them.
    if (services)
        services->OnShowScreen = [&engine](ServicesScreen screen) {
            if (engine::Scene* scene = engine.scene()) OpenServicesScreen(*scene, screen);
        };
    engine.load_scene(kMenuSceneIndex);
}
