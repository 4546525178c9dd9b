#pragma once

#include "engine/scene.hpp"

class main;
class playerControll;
class GameServices;
class Analytics;
class TableNetwork;
struct TableObserver;
namespace net {
class Session;
}

// What the game scene is given from outside: all optional.
struct GameSceneHooks {
    GameServices* services = nullptr;
    Analytics* usage = nullptr;
    TableNetwork* net = nullptr;
    TableObserver* observer = nullptr;
    // The networking service's session; an online game ("ONLINEGAme" "1") plays over it.
    net::Session* online = nullptr;
};

// The game scene (index 1): every object the table and the local player's controller wire,
// with their transforms, texts, widgets and clips. The same scene runs headless and in a window.
void BuildGameScene(engine::Scene& scene, const GameSceneHooks& hooks = {});

// The two controllers of a built game scene.
main* FindTable(engine::Scene& scene);
playerControll* FindPlayerController(engine::Scene& scene);

inline constexpr int kMenuSceneIndex = 0;
inline constexpr int kGameSceneIndex = 1;
