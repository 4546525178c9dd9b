#pragma once

#include "hosting/log.hpp"
#include "server/clock.hpp"
#include "server/config.hpp"
#include "server/directory.hpp"
#include "server/guard.hpp"
#include "server/matchmaking.hpp"

#include <atomic>
#include <memory>

namespace server {

// What every worker thread shares.
struct Hub {
    explicit Hub(Config c)
        : config(std::move(c)), log(config.log_level), addresses(config.max_per_address),
          matchmaking(make_local_matchmaking(*this)) {}
    // Counts a new connection from `address` in, and says whether it is refused. Every
    // connection counts in `connections` until it ends; only one let in holds a place of its
    // address, which its session gives back when it ends. While a worker is overloaded nobody
    // new is let in: what is played already keeps its pace instead of everybody's slowing down.
    Refusal admit(const std::string& address) {
        if (connections.fetch_add(1) >= config.max_connections) return Refusal::ServerFull;
        if (overloaded_workers.load() > 0) return Refusal::Busy;
        if (!addresses.acquire(address)) return Refusal::AddressFull;
        return Refusal::None;
    }
    Config config;
    Clock clock; // the rejoin grace's
    hosting::Log log;
    Directory directory;
    AddressCount addresses;
    // The local directory alone, or with the one shared with other nodes (Server::start).
    std::unique_ptr<Matchmaking> matchmaking;
    std::atomic<std::size_t> connections{0};
    std::atomic<std::size_t> overloaded_workers{0}; // whose LagGauge says so
    std::atomic<std::size_t> buffered_bytes{0};     // buffered calls of every room
    std::atomic<std::uint64_t> next_session{1};
    std::atomic<bool> stopping{false};
};

} // namespace server
