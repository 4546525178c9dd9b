#pragma once

#include "hosting/log.hpp"
#include "net/types.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace server {

using hosting::LogLevel;

struct Config {
    std::string address = "127.0.0.1";
    std::uint16_t port = 27031; // 0: any free port
    unsigned threads = 0;       // 0: one per core
    LogLevel log_level = LogLevel::Info;
    std::string cert_file; // TLS when both are set
    std::string key_file;
    std::size_t max_connections = 18000;
    std::size_t max_frame_bytes = 64 * 1024;
    double rate_per_second = 100; // messages per connection, sustained
    double rate_burst = 300;      // messages a connection may send at once
    // Connections open at once from one client address (IPv6: one /64); 0: no cap. Behind a
    // proxy every connection has the proxy's address.
    std::size_t max_per_address = 32;
    // Room joins and look-ups (join random, create, join by name, join or create) a connection
    // may make per second, sustained, and at once: so that a private room's name cannot be
    // guessed at speed. A rate of 0: no limit.
    double join_rate_per_second = 1;
    double join_burst = 5;
    // Bounds on the names a client gives, in bytes of UTF-8; at most the protocol's own
    // (net::limits), which every client also holds the server's messages to.
    std::size_t max_nickname_bytes = net::limits::max_nickname;
    std::size_t max_room_name_bytes = net::limits::max_room_name;
    std::chrono::milliseconds heartbeat{15000}; // silence after which a connection is dropped
    std::chrono::milliseconds handshake_timeout{5000};
    std::size_t max_queued_bytes = 1024 * 1024;       // a client that stops reading is cut off
    std::size_t max_buffered_calls = 10000;           // per room
    std::size_t max_buffered_bytes = 2 * 1024 * 1024; // per room
    std::size_t max_buffered_bytes_total = 256 * 1024 * 1024; // all rooms together
    // A player whose connection is lost, not ended by him (no leave, no clean close), keeps his
    // place this long for a rejoin on a new connection; the others see him inactive meanwhile.
    // 0: a lost connection leaves the room at once. Only clients of the second protocol level,
    // which get a ticket, are kept.
    std::chrono::seconds rejoin_grace{60};
    // Calls kept for one player while his place waits; beyond either bound the place is given up.
    // They count against max_buffered_bytes_total too.
    std::size_t rejoin_max_calls = 1000;
    std::size_t rejoin_max_bytes = 256 * 1024;
    // The last calls sent to each connected player, kept for a rejoin that comes before the
    // server has seen the old connection end (a phone that changed networks): those its client
    // did not receive are sent again.
    std::size_t rejoin_recent_calls = 64;
    std::size_t rejoin_recent_bytes = 16 * 1024;
    // A room directory shared with other nodes, in Redis: redis://HOST:PORT. Empty: the rooms
    // of this node alone, in memory.
    std::string directory;
    std::string node_id;   // this node's name among them; unique while it lives
    std::string advertise; // ws:// or wss:// HOST:PORT, where clients reach this node
    // A room whose owner stops refreshing it leaves the shared directory after this long: a node
    // that died. The owner refreshes three times as often.
    std::chrono::milliseconds directory_ttl{5000};
    // One request to Redis waits at most this long; matchmaking then answers DirectoryDown.
    std::chrono::milliseconds directory_timeout{500};
    // A worker thread that runs its timers this late, or that was running for this share of the
    // last second, is overloaded: new connections are refused (server busy) until it keeps up
    // again (server/overload.hpp). 0: never refused for that.
    std::chrono::milliseconds shed_lag{200};
    double shed_busy = 0.9;
};

} // namespace server
