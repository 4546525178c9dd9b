#pragma once

// The messages between the client library and the server. A message is one MessagePack array:
// the kind, then the message's fields in the order declared here. A client's WebSocket binary
// frame holds one message; a server's frame holds one or more, back to back, since the server
// writes what queued up for a connection in one go.
//
// Levels of the protocol. The first level's readers refuse a kind or a field they do not know,
// so nothing of a later level may reach them: a client names its level in its hello (a field
// the first level does not have), and the server writes nothing of a level above the client's.
// A first-level server refuses such a hello as malformed, and the client greets it again without
// the level. From the second level on, a reader skips message kinds it does not know and fields
// after the ones it knows, so later additions need no such care.

#include "net/types.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace net::wire {

enum class Kind : std::uint8_t {
    // client to server
    Hello = 1,
    JoinLobby,
    LeaveLobby,
    JoinRandom,
    CreateRoom,
    JoinRoom,
    JoinOrCreate,
    LeaveRoom,
    SetNickname,
    SetProperties,
    SetRoomFlags,
    LoadScene,
    Rpc,
    Ping,
    RejoinRoom, // second level
    // server to client
    Welcome = 64,
    JoinedLobby,
    LeftLobby,
    OpFailed,
    JoinedRoom,
    LeftRoom,
    PlayerEntered,
    PlayerLeft,
    MasterSwitched,
    PropertiesChanged,
    NicknameChanged,
    RoomFlagsChanged,
    SceneLoad,
    RpcEvent,
    Pong,
    Error,
    RoomTicket, // second level
    PlayerInactive,
    PlayerActive,
    Redirect, // third level
};

// The level this build speaks: 2 keeps a dropped player's place in his room (RejoinRoom,
// RoomTicket, PlayerInactive, PlayerActive, Hello::level, Welcome::level) and sends a call to
// one player (Target::Player, Rpc::to); 3 follows a room to the node that owns it (Redirect).
inline constexpr std::int32_t protocol_level = 3;

// A frame that does not decode; the server answers it with an error and closes. When the frame
// was one whole message and only a value in it is refused (a text too long or not UTF-8, too
// many properties, a number out of range), `op` names the message: the server then refuses that
// message alone and the connection goes on.
struct ProtocolError : std::runtime_error {
    ProtocolError(ErrorCode c, const std::string& what) : std::runtime_error(what), code(c) {}
    ErrorCode code;
    std::optional<Kind> op;
};

struct PlayerInfo {
    std::int32_t actor = 0;
    std::string nickname;
    Properties properties;
};

// --- client to server ---
struct Hello {
    std::string version;
    std::string nickname;
    std::int32_t level = 0; // the client's protocol level; 0: not sent (the first level)
};
struct JoinLobby {};
struct LeaveLobby {};
struct JoinRandom {};
struct CreateRoom {
    std::string name; // empty: the server names the room
    RoomOptions options;
};
struct JoinRoom {
    std::string name;
};
struct JoinOrCreate {
    std::string name;
    RoomOptions options;
};
struct LeaveRoom {};
struct SetNickname {
    std::string nickname;
};
struct SetProperties {
    std::int32_t actor = 0;
    Properties properties;
};
struct SetRoomFlags {
    bool open = true;
    bool visible = true;
};
struct LoadScene {
    std::int32_t index = 0;
};
struct Rpc {
    std::int32_t view = 0;
    std::string name;
    Target target = Target::All;
    Params params;
    // Target::Player: the actor the call is for, a field after the params that only such a call
    // has (and must have): every other call is the first level's message, byte for byte.
    std::int32_t to = 0;
};
struct Ping {
    std::int32_t token = 0;
};
// Takes back a place the room keeps for a player whose connection was lost, on a new
// connection: answered by RoomTicket and JoinedRoom, then the calls kept for the player.
struct RejoinRoom {
    std::string name;
    std::int32_t actor = 0;
    std::string token; // the RoomTicket's
    // The calls this client received in the place; the room sends those after them that it
    // still has. -1: unknown (a ticket kept by an app that has restarted since): only what came
    // after the room saw the connection end.
    std::int64_t received = -1;
};

using ClientMessage = std::variant<Hello, JoinLobby, LeaveLobby, JoinRandom, CreateRoom, JoinRoom,
                                   JoinOrCreate, LeaveRoom, SetNickname, SetProperties,
                                   SetRoomFlags, LoadScene, Rpc, Ping, RejoinRoom>;

// --- server to client ---
struct Welcome {
    std::int32_t level = 0; // the server's level, sent to clients that named theirs; 0: not sent
};
struct JoinedLobby {};
struct LeftLobby {};
struct OpFailed {
    Kind op = Kind::JoinRandom;
    ErrorCode code = ErrorCode::None;
    std::string text;
};
struct JoinedRoom {
    std::string name;
    RoomOptions options;
    std::int32_t local_actor = 0;
    std::int32_t master = 0;
    std::int32_t scene = -1;         // the scene the master loaded last, -1 when none
    std::vector<PlayerInfo> players; // join order
};
struct LeftRoom {};
struct PlayerEntered {
    PlayerInfo player;
};
struct PlayerLeft {
    std::int32_t actor = 0;
};
struct MasterSwitched {
    std::int32_t actor = 0;
};
struct PropertiesChanged {
    std::int32_t actor = 0;
    Properties properties;
};
struct NicknameChanged {
    std::int32_t actor = 0;
    std::string nickname;
};
struct RoomFlagsChanged {
    bool open = true;
    bool visible = true;
};
struct SceneLoad {
    std::int32_t index = 0;
};
struct RpcEvent {
    std::int32_t sender = 0;
    std::int32_t view = 0;
    std::string name;
    Params params;
};
struct Pong {
    std::int32_t token = 0;
};
struct Error {
    ErrorCode code = ErrorCode::None;
    std::string text;
};
// Comes right before JoinedRoom, to second-level clients of a server that keeps places: the
// ticket to take the place back after the connection is lost.
struct RoomTicket {
    std::string token;     // 64 hex digits; one rejoin makes a new one
    bool rejoined = false; // the JoinedRoom after it answers a RejoinRoom
    // The calls the room sent to this place before those that follow the JoinedRoom: where the
    // client's count of received calls goes on from (0 on a join).
    std::int64_t calls_before = 0;
    std::int32_t grace_ms = 0;          // how long the server keeps a place after a drop
    std::vector<std::int32_t> inactive; // players whose place waits for them
};
// A player's connection was lost and the room keeps his place; he is still in the room.
struct PlayerInactive {
    std::int32_t actor = 0;
};
// He took his place back.
struct PlayerActive {
    std::int32_t actor = 0;
};

// The room a join, a join or create or a rejoin asks for lives on another node: the client
// connects to `url`, greets it and sends the same request there. Only to clients of the third
// level; the others get OpFailed with RoomElsewhere.
struct Redirect {
    Kind op = Kind::JoinRandom;
    std::string url; // the owner's advertised ws:// or wss:// address
};

using ServerMessage = std::variant<Welcome, JoinedLobby, LeftLobby, OpFailed, JoinedRoom, LeftRoom,
                                   PlayerEntered, PlayerLeft, MasterSwitched, PropertiesChanged,
                                   NicknameChanged, RoomFlagsChanged, SceneLoad, RpcEvent, Pong,
                                   Error, RoomTicket, PlayerInactive, PlayerActive, Redirect>;

using Bytes = std::string;
using SharedBytes = std::shared_ptr<const Bytes>;

Bytes encode(const ClientMessage& message);
Bytes encode(const ServerMessage& message);

// All throw ProtocolError. Every length is checked against net::limits. decode_client also
// refuses every text that is not valid UTF-8 (the server's side); the client's decoders take
// the server's texts as they come.
ClientMessage decode_client(std::string_view frame);
// Exactly one message; fields after the known ones are skipped, an unknown kind is refused.
ServerMessage decode_server(std::string_view message);
// One or more; messages of a kind this build does not know are skipped.
std::vector<ServerMessage> decode_server_frame(std::string_view frame);

const char* kind_name(Kind kind);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool valid_utf8(std::string_view text);

} // namespace net::wire
