#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace net {

// Who receives a remote call. The server stamps every call with its sender.
enum class Target : std::uint8_t {
    All = 0,            // every player of the room; the sender's own part runs at once, locally
    Others = 1,         // every player but the sender
    OthersBuffered = 2, // the others, and the server replays it to players who join later
    MasterClient = 3,   // the room's master only
    // One player, the one the call names (Client::rpc_to, wire::Rpc::to); kept for him while
    // his place waits. The protocol's second level: a server must have said it speaks it.
    Player = 4,
};

// A room player, named by the actor number the server gave it on joining; 0 is "no player".
struct PlayerRef {
    std::int32_t actor = 0;
    bool empty() const { return actor == 0; }
    auto operator<=>(const PlayerRef&) const = default;
};

// The kinds a remote call's parameter can have.
using Value = std::variant<std::int32_t, bool, std::string, std::vector<std::int32_t>, PlayerRef>;
using Params = std::vector<Value>;

using Properties = std::map<std::string, std::string, std::less<>>;

struct RoomOptions {
    int max_players = 4;
    bool open = true;
    bool visible = true;
};

// Bounds the server enforces on everything a client sends.
namespace limits {
inline constexpr std::size_t max_frame_bytes = 64 * 1024;
inline constexpr std::size_t max_server_frame_bytes = 4 * max_frame_bytes; // what a client reads
inline constexpr std::size_t max_version = 32;
inline constexpr std::size_t max_nickname = 64;
inline constexpr std::size_t max_room_name = 64;
inline constexpr std::size_t max_key = 32;
inline constexpr std::size_t max_value = 256;
inline constexpr std::size_t max_properties = 32; // keys per player
inline constexpr std::size_t max_rpc_name = 64;
inline constexpr std::size_t max_params = 64;
inline constexpr std::size_t max_string_param = 4096;
inline constexpr std::size_t max_int_array = 1024;
inline constexpr int max_players = 16;
inline constexpr std::size_t rejoin_token = 64; // hex digits
inline constexpr std::size_t max_url = 256;     // a node's advertised address
} // namespace limits

enum class ErrorCode : std::int32_t {
    None = 0,
    Malformed = 1,
    UnknownKind = 2,
    TooLarge = 3,
    RateLimited = 4,
    ServerFull = 5,
    HelloFirst = 6,
    NotAllowed = 7,
    InvalidOperation = 8,
    NoRoomFound = 9,
    RoomNotFound = 10,
    RoomFull = 11,
    RoomClosed = 12,
    NameTaken = 13,
    InvalidValue = 14,
    BufferFull = 15,
    ShuttingDown = 16,
    RejoinRefused = 17, // no place is kept for that room, player and token
    PlaceTaken = 18,    // the player took his place back on another connection
    // The node asked cannot reach the room directory it shares with the other nodes: rooms
    // under way go on, new matchmaking waits until it is back.
    DirectoryDown = 19,
    // The room lives on another node, and this client's level does not follow a redirect.
    RoomElsewhere = 20,
};

const char* to_string(ErrorCode code);

} // namespace net
