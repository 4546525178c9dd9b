// The room server's protocol without sockets: up to four in-memory connections, on two worker
// lanes that this one thread runs in turn, fed the frames of the input.
// Every frame goes through Session::on_frame as a read hands it over, so the decoder and every
// handler behind it (lobby, matchmaking, rooms, properties, calls, moves between lanes) run as
// they do in the server. Whatever the clients send: every frame the server writes decodes, and
// once every connection is gone no room is left.
//
// A connection whose hello named no level reads nothing of a later one; at the end the server's
// clock passes the rejoin grace, after which no place waits and no room is left.
//
// The input is a list of steps: one byte (bits 0-1 the connection, bits 2-3 what happens, bits
// 4-7 a number n), then for a frame two bytes of length (little-endian) and the frame. What
// happens: 0 the connection sends the frame, 1 its socket ends, 2 the server's clock moves on
// n times 5 seconds and the lanes run until idle, 3 a connection that ended is opened again and,
// with n odd, greets at the second level and asks for the place of the last ticket it had.
#include "fuzz_check.hpp"
#include "net/wire.hpp"
#include "server/memory.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

namespace wire = net::wire;

constexpr std::chrono::seconds grace{60};

server::Config fuzz_config() {
    server::Config c;
    c.log_level = server::LogLevel::Off;
    // The rate limits count wall-clock time: out of the way, so that a run repeats.
    c.rate_per_second = 1e9;
    c.rate_burst = 1e9;
    c.join_rate_per_second = 0;
    c.max_per_address = 0; // every connection is "fuzz"
    c.rejoin_grace = grace;
    c.rejoin_max_calls = 50; // reached by a short input too
    return c;
}

// What a connection said and heard: its level, and the last ticket it was given.
struct Seen {
    bool greeted = false;
    std::int32_t level = 0; // named in the greeting; 0: none named
    std::string room;
    std::string token;
    std::int32_t actor = 0;
};

// What only a client that named a level reads, and what only one of the second level does.
bool names_a_level(const wire::ServerMessage& m) {
    return std::holds_alternative<wire::Welcome>(m) && std::get<wire::Welcome>(m).level != 0;
}
bool of_second_level(const wire::ServerMessage& m) {
    return std::holds_alternative<wire::RoomTicket>(m) ||
           std::holds_alternative<wire::PlayerInactive>(m) ||
           std::holds_alternative<wire::PlayerActive>(m);
}

// A client reads every frame the server writes; one it could not read is a server bug.
server::MemoryPeer checking_peer(Seen& seen) {
    server::MemoryPeer peer;
    peer.message = [&seen](std::string_view message) {
        try {
            const auto messages = wire::decode_server_frame(message);
            FUZZ_CHECK(!messages.empty());
            for (const auto& m : messages) {
                FUZZ_CHECK(seen.level > 0 || !names_a_level(m));
                FUZZ_CHECK(seen.level >= 2 || !of_second_level(m));
                if (const auto* t = std::get_if<wire::RoomTicket>(&m)) seen.token = t->token;
                if (const auto* j = std::get_if<wire::JoinedRoom>(&m)) {
                    seen.room = j->name;
                    seen.actor = j->local_actor;
                }
            }
        } catch (const wire::ProtocolError& e) {
            std::fprintf(stderr, "the server wrote a frame no client reads: %s\n", e.what());
            std::abort();
        }
    };
    peer.closed = [](bool) {};
    return peer;
}

struct World {
    std::array<Seen, 4> seen; // first: the server's peers write to it until the server is gone
    server::MemoryServer server{fuzz_config(), 2};
    std::array<std::shared_ptr<server::MemoryConnection>, 4> clients;

    void open(std::size_t i) {
        seen[i].greeted = false;
        seen[i].level = 0;
        clients[i] = server.connect(checking_peer(seen[i]), "fuzz");
    }
    // The level a hello names, read as the server reads it.
    void sending(std::size_t i, std::string_view frame) {
        try {
            const auto m = wire::decode_client(frame);
            // The server takes the first greeting only.
            if (const auto* hello = std::get_if<wire::Hello>(&m); hello && !seen[i].greeted) {
                seen[i].greeted = true;
                seen[i].level = hello->level;
            }
        } catch (const wire::ProtocolError&) {
        }
    }
    void send(std::size_t i, const wire::ClientMessage& m) {
        const auto frame = wire::encode(m);
        sending(i, frame);
        clients[i]->send(frame);
    }
    void run() {
        try {
            server.run();
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            std::abort();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World w;
    for (std::size_t i = 0; i < w.clients.size(); ++i)
        w.open(i);
    w.run();
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t step = data[at++];
        const std::size_t who = step & 3;
        auto& client = w.clients[who];
        switch ((step >> 2) & 3) {
        case 0: {
            if (size - at < 2) {
                at = size;
                break;
            }
            std::size_t length = data[at] | (std::size_t{data[at + 1]} << 8);
            at += 2;
            if (length > size - at) length = size - at;
            const std::string frame(reinterpret_cast<const char*>(data + at), length);
            w.sending(who, frame);
            client->send(frame);
            at += length;
            break;
        }
        case 1:
            client->drop();
            break;
        case 2:
            w.server.advance(std::chrono::seconds(5) * (step >> 4));
            w.run();
            break;
        case 3:
            if (!client->ended()) break;
            {
                const auto ticket = w.seen[who];
                w.open(who);
                if ((step >> 4) % 2 == 1) {
                    w.send(who, wire::Hello{"v1.7.3", "Wieder", wire::protocol_level});
                    w.send(who, wire::RejoinRoom{ticket.room, ticket.actor, ticket.token, -1});
                }
            }
            break;
        }
    }
    w.run();
    for (auto& c : w.clients)
        c->drop();
    w.run();
    // Every place still waiting is given up when the grace is over.
    w.server.advance(grace);
    w.run();
    FUZZ_CHECK(w.server.rooms() == 0);
    return 0;
}
