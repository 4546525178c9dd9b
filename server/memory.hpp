#pragma once

// The room server without sockets: the real sessions, rooms and directory on worker lanes that
// the owner runs on its own thread, each connection's transport a pair of queues in memory.
// Every frame still goes through the session's decoder and every frame the server writes is the
// bytes a socket would carry, so the protocol is what runs; only the kernel is left out. Nothing
// happens between two calls of run(): a harness that drives clients and server in turn decides
// the order of every delivery, and a run repeats exactly.

#include "server/config.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace server {

struct Hub;
class MemorySession;

// The client's end of a connection: what the server writes to it, and the end.
struct MemoryPeer {
    // One WebSocket message as the server wrote it (often several frames batched).
    std::function<void(std::string_view message)> message;
    // Exactly once; by_server: the server closed (after an error frame, it said why).
    std::function<void(bool by_server)> closed;
};

// One connection as its client holds it.
class MemoryConnection {
public:
    explicit MemoryConnection(std::shared_ptr<MemorySession> session);
    // A binary message from the client; read when the session reads next.
    void send(std::string message);
    // The client's clean close: the session ends at its next read, and `closed` follows.
    void close();
    // The socket ends under the session, as a reset connection does; `closed` follows.
    void drop();
    bool ended() const;

private:
    std::shared_ptr<MemorySession> session_;
};

class MemoryServer {
public:
    // The rate limits (messages and room joins) count wall-clock time: set them out of the way
    // for a run that must repeat. Every connection of one name counts as one address against
    // max_per_address.
    explicit MemoryServer(Config config, unsigned lanes = 2);
    ~MemoryServer();
    MemoryServer(const MemoryServer&) = delete;
    MemoryServer& operator=(const MemoryServer&) = delete;

    // A new connection on the next lane in turn; the session starts when the lanes run next.
    std::shared_ptr<MemoryConnection> connect(MemoryPeer peer, std::string name = "memory");
    // Runs every lane's ready handlers, lane after lane, until none is left; returns how many
    // ran. Throws std::runtime_error when the lanes never go idle (a server that loops).
    std::size_t run();

    // The server's clock, which the rejoin grace is measured in: it starts at 0 and moves only
    // here, to the harness's virtual time (never back). The next run() gives up the places
    // whose grace is over by then.
    void set_now(std::chrono::milliseconds now);
    void advance(std::chrono::milliseconds by) { set_now(now() + by); }
    std::chrono::milliseconds now() const;

    std::size_t connections() const;
    std::size_t rooms() const;
    Hub& hub() { return *hub_; }

private:
    struct Lanes;
    std::unique_ptr<Hub> hub_;
    std::unique_ptr<Lanes> lanes_;
};

} // namespace server
