#pragma once

#include "engine/engine.hpp"

class Analytics;
class GameServices;
class ServiceClient;
namespace net {
class Session;
}

// Registers the menu scene (0) and the game scene (1) with the collaborators they are given,
// and loads the menu. Kept apart from main(): the table controller's class is named `main`.
// `online` is the networking service's session both scenes share; null: no online play.
// `client`, when given, is the game-service client both scenes pump every frame.
void RegisterMirvaloScenes(engine::Engine& engine, Analytics* usage, GameServices* services,
                           net::Session* online = nullptr, ServiceClient* client = nullptr);
