#pragma once

#include "players/levels/level.hpp"
#include "tools/sim/hostile.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// What one simulator run plays.
struct Options {
    int games = 100;
    int opponents = 4;
    std::uint64_t seed = 1;
    // The table's animation speed ("ANIMSPEED"): seconds per card move.
    float speed = 0.5f;
    // The rule switches written before the first game; absent ones keep the store's value.
    std::map<std::string, std::string> rules;
    std::optional<std::filesystem::path> home;
    // "" no hand history, "-" standard output, else a file.
    std::string trace;
    // Online: every peer's whole log, one file per game and peer in this folder; empty none.
    std::string peer_logs;
    // The level of every seat, seat 0 first; empty: seat 0 the scripted player and the computer
    // seats at the store's level. Seat 0 with a level plays as a computer player would.
    std::vector<ki::Level> levels;
    // Unload and reload the game scene after every T-th turn start of a game; 0 never.
    int resume_every = 0;
    // The first game goes on with the game saved in the store, if there is one, as the menu's
    // resume does; otherwise it is dealt fresh.
    bool resume = false;
    // A game still running after this much virtual time is stuck.
    std::int64_t stuck_after_ms = 2 * 3600 * 1000;

    // Online: that many scripted people, each a whole app of its own, meet in a private room
    // of a room server and play there.
    bool online = false;
    int peers = 2;
    // The room's empty seats taken by computer players.
    bool fill = false;
    // At each turn start, the chance that one of the people (the master too) leaves the game
    // at a random moment of the next few seconds.
    double leave_rate = 0;
    // In process: at each turn start, the chance that one of the people loses the connection a
    // moment later, for an outage drawn from the game's seed (mostly within the rejoin grace,
    // a quarter beyond it), during which every reconnection is refused.
    double drop_rate = 0;
    // The room server's rejoin grace in seconds for the run; unset, the server's default.
    std::optional<int> grace;
    // "" meets at a server of the run's own: in this process without sockets, or with
    // `sockets` on 127.0.0.1 over real sockets.
    std::string server;
    bool sockets = false;
    // Games played side by side, each on a thread of its own.
    int jobs = 1;
    // The last person's app is a modified client of this kind.
    Hostile hostile = Hostile::None;
};

// "FEUER=1,SCHIEBEN=0": the three rule switches, each "0" or "1". Throws std::invalid_argument
// with a message naming the bad part.
std::map<std::string, std::string> ParseRules(std::string_view text);

// "strong,normal,normal,normal": one level per seat, seat 0 first, `seats` of them. Throws
// std::invalid_argument naming the bad part.
std::vector<ki::Level> ParseLevels(std::string_view text, int seats);

// The seed of game g of a run: a game is replayed alone with `--games 1 --seed <this>`.
inline std::uint64_t GameSeed(std::uint64_t run_seed, int game) {
    return run_seed + static_cast<std::uint64_t>(game);
}

} // namespace sim
