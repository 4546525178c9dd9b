#pragma once

#include "engine/scene.hpp"

class menue;
class GameServices;
class Analytics;
namespace net {
class Session;
}

// What the menu scene is given from outside: all optional.
struct MenuSceneHooks {
    GameServices* services = nullptr;
    Analytics* usage = nullptr;
    net::Session* online = nullptr;
};

// The menu scene (index 0): every page, widget and label the menu controller wires, laid out on
// the screen canvas, with the handlers bound. The same scene runs headless and in a window.
void BuildMenuScene(engine::Scene& scene, const MenuSceneHooks& hooks = {});

// The controller of a built menu scene.
menue* FindMenu(engine::Scene& scene);
