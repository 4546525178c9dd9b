// The room server's protocol without sockets: up to four in-memory connections, on two worker
// lanes that this one thread runs in turn, fed the frames of the input.
// Every frame goes through Session::on_frame as a read hands it over, so the decoder and every
// handler behind it (lobby, matchmaking, rooms, properties, calls, moves between lanes) run as
// they do in the server. Whatever the clients send: every frame the server writes decodes, and
// once every connection is gone no room is left.
//
// The input is a list of steps: one byte (bits 0-1 the connection, bits 2-3 what happens),
// then for a frame two bytes of length (little-endian) and the frame. What happens: 0 the
// connection sends the frame, 1 its socket ends, 2 the lanes run until idle, 3 a connection
// that ended is opened again.
#include "fuzz_check.hpp"
#include "net/wire.hpp"
#include "server/memory.hpp"

#include <array>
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

server::Config fuzz_config() {
    server::Config c;
    c.log_level = server::LogLevel::Off;
    // The rate limits count wall-clock time: out of the way, so that a run repeats.
    c.rate_per_second = 1e9;
    c.rate_burst = 1e9;
    c.join_rate_per_second = 0;
    c.max_per_address = 0; // every connection is "fuzz"
    return c;
}

// A client reads every frame the server writes; one it could not read is a server bug.
server::MemoryPeer checking_peer() {
    server::MemoryPeer peer;
    peer.message = [](std::string_view message) {
        try {
            FUZZ_CHECK(!wire::decode_server_frame(message).empty());
        } catch (const wire::ProtocolError& e) {
            std::fprintf(stderr, "the server wrote a frame no client reads: %s\n", e.what());
            std::abort();
        }
    };
    peer.closed = [](bool) {};
    return peer;
}

struct World {
    server::MemoryServer server{fuzz_config(), 2};
    std::array<std::shared_ptr<server::MemoryConnection>, 4> clients;

    void open(std::size_t i) { clients[i] = server.connect(checking_peer(), "fuzz"); }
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
            client->send(std::string(reinterpret_cast<const char*>(data + at), length));
            at += length;
            break;
        }
        case 1:
            client->drop();
            break;
        case 2:
            w.run();
            break;
        case 3:
            if (client->ended()) w.open(who);
            break;
        }
    }
    w.run();
    for (auto& c : w.clients)
        c->drop();
    w.run();
    FUZZ_CHECK(w.server.rooms() == 0);
    return 0;
}
