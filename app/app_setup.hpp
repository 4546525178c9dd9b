#pragma once

#include "engine/engine.hpp"

class Analytics;
class GameServices;
namespace net {
class Session;
}

// Registers the menu scene (0) and the game scene (1) with the collaborators they are given,
// and loads the menu. Kept apart from main(): the table controller's class is named `main`.
// `online` is the networking service's session both scenes share; null: no online play.
void RegisterMirvaloScenes(engine::Engine& engine, Analytics* usage, GameServices* services,
                           net::Session* online = nullptr);
