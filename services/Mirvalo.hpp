#pragma once

// The game-services identifiers, the class `Mirvalo` of constants: seven achievements and two
// leaderboards. Their values are the identifiers of the game-services project, made at
// configure time from services/project.json, the file the game service reads too.
#include "services/mirvalo_ids.hpp"
