// Writes the seeds of the two message targets from the real encoders: fuzz_make_corpus CORPUS
// (the tests/fuzz/corpus folder). The other targets' seeds are plain text files, kept as they
// are.
#include "net/wire.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace wire = net::wire;

// Encodes sample messages and saves them as fuzzing seeds in two folders under the corpus root.
// Seeds for client_wire are plain frames; seeds for server_protocol are scripts of steps, which
// the small builders below return as strings and main joins in playing order. A step's first byte
// holds the connection in its low two bits, the action in the next two (0 send, 1 drop, 2 run, 3
// reopen) and an extra amount in the top four. Only a send step has more bytes after that.
void save(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // A seed of the same name is replaced, so names within a folder must differ. Binary mode keeps
    // the bytes free of newline translation.
    std::ofstream(file, std::ios::binary) << bytes;
}

// One step of the server target: connection `who` sends `m`.
std::string send(int who, const wire::ClientMessage& m) {
    const auto frame = wire::encode(m);
    // The action bits stay 0, which marks a send. The frame's length follows in two bytes, low one
    // first, so a frame may have at most 65535 bytes. For connection 1 and a frame of 300 bytes
    // the step starts with 1, 44, 1, as 300 is 1 * 256 + 44.
    std::string step(1, static_cast<char>(who & 3));
    step += static_cast<char>(frame.size() & 0xFF);
    step += static_cast<char>(frame.size() >> 8);
    return step + frame;
}
// The byte 8: action 2 with no connection and no clock step, the same as advance(0).
std::string run() {
    return std::string(1, static_cast<char>(2 << 2));
}
// drop(1) is 4 + 1 = 5. Here and in reopen and rejoin, who is not masked as in send, so it must be
// 0 to 3 or it would change the action bits.
std::string drop(int who) {
    return std::string(1, static_cast<char>((1 << 2) | who));
}
// reopen(1) is 12 + 1 = 13. The scripts greet again after it when the connection is to go on.
std::string reopen(int who) {
    return std::string(1, static_cast<char>((3 << 2) | who));
}

// The server's clock 5 s times `n` on (at most 15), then the lanes run.
std::string advance(int n) {
    // advance(2) is 8 + 32 = 40 and moves the clock 10 s; advance(12) is 8 + 192 = 200 and moves
    // it 60 s. A larger n than 15 would not fit the top four bits.
    return std::string(1, static_cast<char>((2 << 2) | (n << 4)));
}
// Opened again, at the second level, asking for the place of its last ticket.
std::string rejoin(int who) {
    // A reopen with the lowest of the top four bits set: rejoin(1) is 16 + 12 + 1 = 29.
    return std::string(1, static_cast<char>((1 << 4) | (3 << 2) | who));
}

// Greets from connections 0 to count - 1 as Spieler1, Spieler2 and so on, then runs once. Count
// may be at most 4, since send would wrap a fifth back to connection 0.
std::string hellos(int count, std::int32_t level = 0) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += send(i, wire::Hello{"v1.7.3", "Spieler" + std::to_string(i + 1), level});
    return s + run();
}

// One value of each of five kinds: int, bool, string, list of ints and player reference. The types
// are spelled out so that no value is taken for another kind by conversion.
net::Params sample_params() {
    return {std::int32_t{3}, true, std::string("Anna"), std::vector<std::int32_t>{4, 17, 30},
            net::PlayerRef{2}};
}

} // namespace

int main(int argc, char** argv) {
    // Asking for help ends with 0 and a wrong number of arguments with 2; inside this branch argc
    // is 2 only for --help.
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::puts("usage: fuzz_make_corpus CORPUS_FOLDER\n"
                  "Writes the client_wire and server_protocol seeds from the real encoders.");
        return argc == 2 ? 0 : 2;
    }
    const fs::path root = argv[1];
    const net::RoomOptions four{4, true, true};

    // Every message kind, one to a file; and a frame of several, as the server batches them.
    const std::vector<std::pair<std::string, wire::ServerMessage>> server = {
        {"welcome", wire::Welcome{}},
        {"joined_lobby", wire::JoinedLobby{}},
        {"left_lobby", wire::LeftLobby{}},
        {"op_failed", wire::OpFailed{wire::Kind::JoinRoom, net::ErrorCode::RoomFull, "room full"}},
        {"joined_room",
         wire::JoinedRoom{"Tisch",
                          four,
                          2,
                          1,
                          1,
                          {{1, "Anna", {{"ready", "1"}, {"seat", "0"}}}, {2, "Bert", {}}}}},
        {"left_room", wire::LeftRoom{}},
        {"player_entered", wire::PlayerEntered{{3, "Cora", {{"ready", "0"}}}}},
        {"player_left", wire::PlayerLeft{3}},
        {"master_switched", wire::MasterSwitched{2}},
        {"properties_changed", wire::PropertiesChanged{2, {{"ready", "1"}}}},
        {"nickname_changed", wire::NicknameChanged{2, "Bertram"}},
        {"room_flags_changed", wire::RoomFlagsChanged{false, true}},
        {"scene_load", wire::SceneLoad{1}},
        {"rpc_event", wire::RpcEvent{1, 7, "SetOpponentName", sample_params()}},
        {"pong", wire::Pong{42}},
        {"error", wire::Error{net::ErrorCode::Malformed, "array expected"}},
        {"welcome_level", wire::Welcome{wire::protocol_level}},
        {"room_ticket", wire::RoomTicket{std::string(64, 'c'), true, 12, 60000, {2, 4}}},
        {"player_inactive", wire::PlayerInactive{2}},
        {"player_active", wire::PlayerActive{2}},
    };
    // The frames are joined with nothing between them, so the decoder has to find each message's
    // end by itself.
    std::string batch;
    for (const auto& [name, m] : server) {
        save(root / "client_wire" / ("server_" + name), wire::encode(m));
        batch += wire::encode(m);
    }
    save(root / "client_wire" / "server_batch", batch);

    // These go into the same folder because the client_wire target gives every input to the
    // server-frame and the client-frame decoders alike. The prefixes keep the names apart.
    const std::vector<std::pair<std::string, wire::ClientMessage>> client = {
        {"hello", wire::Hello{"v1.7.3", "Anna"}},
        {"join_lobby", wire::JoinLobby{}},
        {"join_random", wire::JoinRandom{}},
        {"create_room", wire::CreateRoom{"Tisch", four}},
        {"join_room", wire::JoinRoom{"Tisch"}},
        {"join_or_create", wire::JoinOrCreate{"Tisch", {2, true, false}}},
        {"leave_room", wire::LeaveRoom{}},
        {"set_nickname", wire::SetNickname{"Bert"}},
        {"set_properties", wire::SetProperties{1, {{"ready", "1"}, {"seat", "2"}}}},
        {"set_room_flags", wire::SetRoomFlags{false, false}},
        {"load_scene", wire::LoadScene{1}},
        {"rpc", wire::Rpc{3, "WantStart", net::Target::OthersBuffered, sample_params()}},
        {"ping", wire::Ping{7}},
        {"hello_level", wire::Hello{"v1.7.3", "Anna", wire::protocol_level}},
        {"rejoin_room", wire::RejoinRoom{"Tisch", 2, std::string(64, 'c'), 5}},
        {"rpc_to", wire::Rpc{3, "SetCardSVariablen", net::Target::Player, sample_params(), 2}},
    };
    for (const auto& [name, m] : client)
        save(root / "client_wire" / ("client_" + name), wire::encode(m));

    // Conversations with the server: greeting, matchmaking, a game's calls, leaving, dropping.
    const auto dir = root / "server_protocol";
    save(dir / "hello_ping", hellos(1) + send(0, wire::Ping{1}) + send(0, wire::JoinLobby{}));
    // A request from a connection that has not greeted, then a greeting with an empty version
    // text.
    save(dir / "no_hello", send(0, wire::JoinRandom{}) + send(1, wire::Hello{"", "x"}));
    std::string table = hellos(4) + send(0, wire::CreateRoom{"Tisch", four}) + run();
    // The room is created and run before anyone joins, and each join gets its own run. This fixes
    // the joining order, so connection i is taken to be player i + 1 in the calls below.
    for (int i = 1; i < 4; ++i)
        table += send(i, wire::JoinRoom{"Tisch"}) + run();
    // Connection 0 only leaves the room while connection 1 drops and is reopened, so the second
    // hellos(2) greets one connection that is still open and one that is new.
    table +=
        send(0, wire::SetProperties{1, {{"ready", "1"}}}) +
        send(1, wire::SetProperties{2, {{"seat", "1"}}}) + send(0, wire::LoadScene{1}) +
        send(0,
             wire::Rpc{1, "SetOpponentName", net::Target::OthersBuffered, {std::string("Anna")}}) +
        send(2, wire::Rpc{1, "WantStart", net::Target::MasterClient, {true}}) +
        send(3, wire::Rpc{2, "SetTimerTime", net::Target::All, {std::int32_t{15}}}) +
        send(1, wire::SetNickname{"Bertram"}) + send(0, wire::SetRoomFlags{false, true}) + run() +
        send(3, wire::Ping{9}) + send(0, wire::LeaveRoom{}) + run() + drop(1) + run() + reopen(1) +
        hellos(2) + send(1, wire::JoinRandom{}) + run();
    save(dir / "four_at_a_table", table);
    // Empty names leave the naming of the room to the server. Connection 1 asks for two rooms in a
    // row with no run between them, and connection 2 sends a call just after connection 1 has
    // dropped.
    save(dir / "random_rooms",
         hellos(4) + send(0, wire::JoinRandom{}) + send(1, wire::JoinOrCreate{"", four}) +
             send(1, wire::CreateRoom{"", {2, true, true}}) + run() + send(2, wire::JoinRandom{}) +
             send(3, wire::JoinRandom{}) + run() + send(3, wire::JoinOrCreate{"Zwei", four}) +
             drop(1) + send(2, wire::Rpc{0, "CheckOtherRoundEnd", net::Target::Others, {}}) +
             run());
    // All three name the same room, so the first request creates it and the later ones join. Its
    // creator then drops. By joining order connection 1 is player 2, yet it sets properties of
    // players 1 and 3.
    save(dir / "master_leaves",
         hellos(3) + send(0, wire::JoinOrCreate{"Drei", four}) + run() +
             send(1, wire::JoinOrCreate{"Drei", four}) + send(2, wire::JoinOrCreate{"Drei", four}) +
             run() + send(1, wire::SetProperties{1, {{"x", "y"}}}) + drop(0) + run() +
             send(1, wire::SetProperties{3, {{"seat", "3"}}}) + send(2, wire::LeaveRoom{}) + run());
    // Places kept: two players drop, calls wait for them, one comes back with his ticket, the
    // master's place runs out; a first-level player beside them.
    std::string kept = hellos(3, wire::protocol_level) + send(3, wire::Hello{"v1.7.3", "Alt"}) +
                       run() + send(0, wire::CreateRoom{"Tisch", four}) + run();
    for (int i = 1; i < 4; ++i)
        kept += send(i, wire::JoinRoom{"Tisch"}) + run();
    // Order and clock matter here. Connection 1 drops, then connection 0, and the calls are sent
    // while both are away. Connection 1 returns after 10 s; another 60 s pass, so the place of
    // connection 0 has waited 70 s in all. Connection 2 then drops and rejoins with no time
    // between, and connection 3, greeted at level 0, is reopened without asking for its place.
    kept += send(1, wire::Rpc{1, "PlayAnim", net::Target::Others, sample_params()}) + run() +
            drop(1) + drop(0) + run() +
            send(2, wire::Rpc{1, "NextPlayer", net::Target::OthersBuffered, {true}}) +
            send(3, wire::Rpc{1, "EndroundRPC", net::Target::MasterClient, {}}) + advance(2) +
            rejoin(1) + run() + send(1, wire::Rpc{1, "SetVariblen2", net::Target::All, {1}}) +
            advance(12) + drop(2) + run() + rejoin(2) + run() + drop(3) + run() + reopen(3) + run();
    save(dir / "places_kept", kept);
    // Calls to one player: to each seat, to one whose place waits (kept for his rejoin), to
    // one who is not in the room, and from a first-level player.
    std::string to_one = hellos(3, wire::protocol_level) + send(3, wire::Hello{"v1.7.3", "Alt"}) +
                         run() + send(0, wire::CreateRoom{"Tisch", four}) + run();
    for (int i = 1; i < 4; ++i)
        to_one += send(i, wire::JoinRoom{"Tisch"}) + run();
    // Seat 1 is the sender's own, so a call to oneself is among the four. The seat number is also
    // the parameter, which makes each payload different.
    for (std::int32_t to = 1; to <= 4; ++to)
        to_one += send(0, wire::Rpc{1, "Probe", net::Target::Player, {to}, to});
    // Player 2 is connection 1, dropped just before, so two calls from different senders are
    // addressed to an absent player until rejoin(1). Number 9 is no seat at a table of four. The
    // last call goes to player 2 again once he is back, with the full set of parameter kinds.
    to_one += run() + drop(1) + run() +
              send(0, wire::Rpc{1, "SetCardSVariablen", net::Target::Player, sample_params(), 2}) +
              send(2, wire::Rpc{0, "ToBen", net::Target::Player, {}, 2}) +
              send(0, wire::Rpc{0, "Nobody", net::Target::Player, {}, 9}) +
              send(3, wire::Rpc{0, "Old", net::Target::Player, {}, 1}) + run() + rejoin(1) + run() +
              send(0, wire::Rpc{1, "WholeTable", net::Target::Player, sample_params(), 2}) + run();
    save(dir / "to_one_player", to_one);
    return 0;
}
