#pragma once

#include "services_server/api.hpp"
#include "services_server/cors.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace services {

struct ServiceConfig {
    std::string address = "127.0.0.1";
    std::uint16_t port = 27032; // 0: any free port
    unsigned threads = 0;       // 0: two per core, at least four
    std::string cert_file;      // TLS when both are set
    std::string key_file;
    std::string db;                // store address, see open_store
    std::filesystem::path project; // project.json
    LogLevel log_level = LogLevel::Info;
    std::size_t max_connections = 10000;
    std::chrono::milliseconds idle_timeout{30000}; // a keep-alive connection left silent
    std::chrono::milliseconds stop_timeout{10000}; // requests in flight get this long at stop
    CorsPolicy cors; // the web pages that may call the service; none by default
    ApiConfig api;
};

// The game service: the store, the endpoints and an HTTP/1.1 server (Boost.Beast, optionally
// TLS) on worker threads. A request's handler runs on the thread that read it: the store calls
// block (a commit waits for the disk), so there are more threads than cores.
class Service {
public:
    // Opens the store, reads the project and deletes the usage events kept long enough;
    // throws when any of it fails.
    explicit Service(ServiceConfig config);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds and starts serving; returns the port (useful with port 0). Throws on failure.
    std::uint16_t start();
    // Stops taking connections, lets requests in flight finish and closes the rest. Safe to
    // call twice.
    void stop();

    std::uint16_t port() const;
    Store& store();
    Log& log();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Where the service keeps its SQLite file unless told: $XDG_DATA_HOME/mirvalo, else
// ~/.local/share/mirvalo.
std::filesystem::path default_data_folder();

} // namespace services
