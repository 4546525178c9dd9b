#pragma once

#include "tools/sim/hostile.hpp"

#include <random>

class main;
namespace net {
class Client;
}

namespace sim {

// What the modified client sends at one step, from its own table's view of the game. Runs on
// its peer, with its game state in place.
void Provoke(Hostile h, net::Client& client, const main& table, std::mt19937_64& rng);

} // namespace sim
