#pragma once

#include "server/config.hpp"
#include "server/directory.hpp"
#include "server/log.hpp"

#include <atomic>

namespace server {

// What every worker thread shares.
struct Hub {
    explicit Hub(Config c) : config(std::move(c)), log(config.log_level) {}
    Config config;
    Log log;
    Directory directory;
    std::atomic<std::size_t> connections{0};
    std::atomic<std::size_t> buffered_bytes{0}; // buffered calls of every room
    std::atomic<std::uint64_t> next_session{1};
    std::atomic<bool> stopping{false};
};

} // namespace server
