#pragma once

// A room server in this process without sockets, and the connector that joins each app's real
// client library to it. The apps that meet there take turns on one thread: each keeps its own
// copy of the game's per-thread state, put in place whenever it runs (see Peer).
//
//   online::InProcess world;                      // the server, no port
//   online::Peer a({.name = "A", .seed = 1, .in_process = &world});
//   online::Peer b({.name = "B", .seed = 2, .in_process = &world});
//   online::Lockstep step({&a, &b}, {.in_process = &world});
//   a.cable()->unplug();                          // a's connection is lost, retries refused
//
// Nothing moves between two calls: a step runs the peers and the server in an order the
// lockstep fixes, so a run repeats byte for byte.

#include "players/game_statics.hpp"
#include "server/config.hpp"

#include <cstddef>
#include <memory>

namespace net {
class Connector;
}
namespace server {
class MemoryServer;
}

namespace online {

class Peer;

// One app's way to the server in process, which a harness may pull out like a network cable:
// the connection up then ends under the client as a reset socket's does (nothing more of it
// arrives either way), and every new one is refused until the cable is back in.
class Cable {
public:
    explicit Cable(server::MemoryServer& server);
    ~Cable();
    Cable(const Cable&) = delete;
    Cable& operator=(const Cable&) = delete;

    // For net::Settings::connector.
    const std::shared_ptr<net::Connector>& connector() const { return connector_; }
    void unplug();
    void plug();
    bool plugged() const;

    struct State; // shared with the connector

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<net::Connector> connector_;
};

class InProcess {
public:
    // The server's configuration as LocalServerConfig() gives it, on `lanes` worker lanes.
    explicit InProcess(unsigned lanes = 2);
    InProcess(server::Config config, unsigned lanes);
    ~InProcess();
    InProcess(const InProcess&) = delete;
    InProcess& operator=(const InProcess&) = delete;

    server::MemoryServer& server() { return *server_; }
    // Runs the server until it has nothing left to do; how many handlers ran.
    std::size_t run();

private:
    friend class Peer;
    std::unique_ptr<server::MemoryServer> server_;
    Peer* holder_ = nullptr; // whose game state the thread holds now
    bool inside_ = false;    // a peer's work is under way (a nested one puts the outer back)
};

} // namespace online
