#pragma once

// The room directory shared by several nodes, in Redis. Each room stays owned by the node that
// made it, which alone seats its players (its own Directory decides the last seat); Redis holds
// where each room lives and which rooms have a free seat, so that any node can send a client to
// the owner.
//
// In Redis, per room a key "mirvalo:room:<length of version>:<version>:<name>" whose value is
// the owner's claim, "<node id>\n<advertised address>\n<creation id>", with an expiry the owner
// refreshes (a node that dies stops refreshing, and its rooms go after Config::directory_ttl);
// per version a sorted set "mirvalo:open:<version>" of the names of joinable rooms, oldest
// first, whose entries without a room key are dropped as they are met. Claims are SET NX, and
// the owner refreshes or drops only a key that still holds its own claim (scripts), so a name
// is never owned twice. Every request to Redis runs on a thread of its own: worker threads never
// wait for Redis, and calls inside rooms never touch it.

#include "server/matchmaking.hpp"

#include <memory>

namespace server {

struct Hub;

// Throws std::invalid_argument when the configuration's directory address is not redis://.
std::unique_ptr<Matchmaking> make_redis_matchmaking(Hub& hub);

} // namespace server
