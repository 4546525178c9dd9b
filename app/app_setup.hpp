#pragma once

#include "engine/engine.hpp"

class Analytics;
class GameServices;

// Registers the menu scene (0) and the game scene (1) with the collaborators they are given,
// and loads the menu. Kept apart from main(): the table controller's class is named `main`.
void RegisterMirvaloScenes(engine::Engine& engine, Analytics* usage, GameServices* services);
