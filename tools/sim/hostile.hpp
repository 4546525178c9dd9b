#pragma once

// A modified client at an online table: the real app, but one that also sends what the open
// protocol lets anybody send, or stops answering. The simulator seats one such peer among honest
// ones and checks that the honest tables still agree, that no game stops and that the modified
// seat gains nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class Hostile {
    None,
    Points,      // publishes "Points" 31 at every step, whatever its cards
    Seat,        // claims the seat on turn ("PLN") and ends turns and rounds in its name
    Hands,       // rewrites the other seats' hands
    Middle,      // sends a hand for a seat outside 1..4, which would replace the middle
    Moves,       // moves other seats' cards ("PlayAnim") and hands state messages in
    Garbage,     // every call of the table with arguments of the wrong kind or out of range
    SilentStart, // stays connected but hangs from the table's start (no "NextPlayerReady")
    SilentTurn,  // stays connected but hangs at its first turn
};

std::optional<Hostile> ParseHostile(std::string_view name);
std::string_view HostileName(Hostile h);
// Every kind but None.
const std::vector<Hostile>& HostileKinds();
// Whether the peer hangs (the runner stops stepping it) rather than sends.
inline bool Hangs(Hostile h) {
    return h == Hostile::SilentStart || h == Hostile::SilentTurn;
}

} // namespace sim
