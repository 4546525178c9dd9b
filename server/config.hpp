#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace server {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

struct Config {
    std::string address = "127.0.0.1";
    std::uint16_t port = 27031; // 0: any free port
    unsigned threads = 0;       // 0: one per core
    LogLevel log_level = LogLevel::Info;
    std::string cert_file; // TLS when both are set
    std::string key_file;
    std::size_t max_connections = 18000;
    std::size_t max_frame_bytes = 64 * 1024;
    double rate_per_second = 100;               // messages per connection, sustained
    double rate_burst = 300;                    // messages a connection may send at once
    std::chrono::milliseconds heartbeat{15000}; // silence after which a connection is dropped
    std::chrono::milliseconds handshake_timeout{5000};
    std::size_t max_queued_bytes = 1024 * 1024;       // a client that stops reading is cut off
    std::size_t max_buffered_calls = 10000;           // per room
    std::size_t max_buffered_bytes = 2 * 1024 * 1024; // per room
    std::size_t max_buffered_bytes_total = 256 * 1024 * 1024; // all rooms together
};

} // namespace server
