#pragma once

#include "server/config.hpp"

#include <chrono>
#include <cstdint>
#include <memory>

namespace server {

// The room server: worker threads with one io_context each, an acceptor that deals new
// connections out to them in turn, and the shared directory of rooms.
class Server {
public:
    explicit Server(Config config);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving; returns the port (useful with port 0). Throws on failure.
    std::uint16_t start();
    // Closes every connection cleanly and stops the threads. Safe to call twice.
    void stop();

    std::uint16_t port() const;
    std::size_t connections() const;
    std::size_t rooms() const;
    // Accepts that failed (out of descriptors, mostly) since the start.
    std::uint64_t accept_failures() const;

    // For tests: from the first call on, the rejoin grace is measured in this time instead of
    // the steady clock's, and the places whose grace is over by then are given up at once.
    // Also ends a spell of overload whose hold is over by then. Returns once every worker has
    // seen the new time.
    void set_now(std::chrono::milliseconds now);
    // For tests: every worker's gauges see its timer come `lag` late now and a last second
    // `busy` (0 to 1) busy, as if the worker had been that loaded (config.shed_lag and
    // shed_busy tell when newcomers are refused). Once set_now was called only these count,
    // not what the workers find themselves.
    void observe_load(std::chrono::milliseconds lag, double busy);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace server
