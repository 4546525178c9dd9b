#include "app/app_setup.hpp"

#include "app/game_scene.hpp"
#include "app/menu_scene.hpp"
#include "app/services_screens.hpp"
#include "services/GameServices.hpp"
#include "services/ServiceClient.hpp"

namespace {
// The game service's completions arrive once per frame, on the game's thread, in whichever
// scene is loaded. While a request waits for its answer, frames keep running even in a loop
// that skips idle time.
void PumpEachFrame(engine::Scene& scene, ServiceClient* client) {
    if (!client) return;
    scene.on_frame([client] { client->pump(); }, [client] { return client->busy(); });
}
} // namespace

void RegisterMirvaloScenes(engine::Engine& engine, Analytics* usage, GameServices* services,
                           net::Session* online, ServiceClient* client) {
    engine.register_scene(kMenuSceneIndex, "Menu", [=](engine::Scene& s) {
        MenuSceneHooks hooks;
        hooks.services = services;
        hooks.usage = usage;
        hooks.online = online;
        BuildMenuScene(s, hooks);
        PumpEachFrame(s, client);
    });
    engine.register_scene(kGameSceneIndex, "Game", [=](engine::Scene& s) {
        GameSceneHooks hooks;
        hooks.services = services;
        hooks.usage = usage;
        hooks.online = online;
        BuildGameScene(s, hooks);
        PumpEachFrame(s, client);
    });
    // The client's screens are drawn by the app, over whichever scene has them.
    if (services)
        services->OnShowScreen = [&engine](ServicesScreen screen) {
            if (engine::Scene* scene = engine.scene()) OpenServicesScreen(*scene, screen);
        };
    engine.load_scene(kMenuSceneIndex);
}
