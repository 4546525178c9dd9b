// mirvalo-server: the room service the game's online mode plays through.
#include "hosting/limits.hpp"
#include "hosting/listen.hpp"
#include "hosting/log.hpp"
#include "hosting/signals.hpp"
#include "server/server.hpp"

#include <CLI/CLI.hpp>

#include <iostream>

// Reads the options, checks what the parser does not, then runs the server until a stop signal.
// Returns 0 after a stop, 2 for settings it cannot use and 1 for other failures to start; when
// parsing ends the program, the parser's own code is returned.
int main(int argc, char** argv) {
    server::Config cfg;
    CLI::App app{"mirvalo-server: rooms, lobbies and remote calls for Mirvalo's online games"};
    std::string listen = "127.0.0.1:27031";
    std::string level = "info";
    // Durations are parsed as plain numbers and turned back into chrono types after parsing. Each
    // starts from the default in cfg, so the help shows the real default and an option left out
    // changes nothing. count() carries no unit: the conversion below has to use the one the option
    // names.
    std::size_t heartbeat_ms = static_cast<std::size_t>(cfg.heartbeat.count());
    app.add_option("--listen", listen, "address and port to listen on (port 0: any free port)")
        ->capture_default_str();
    app.add_option("--threads", cfg.threads, "worker threads (0: one per core)")
        ->capture_default_str();
    app.add_option("--log-level", level, "debug, info, warn, error or off")
        ->check(CLI::IsMember({"debug", "info", "warn", "error", "off"}))
        ->capture_default_str();
    auto* cert =
        app.add_option("--cert", cfg.cert_file, "TLS certificate chain (PEM); enables TLS");
    auto* key = app.add_option("--key", cfg.key_file, "TLS private key (PEM)");
    // Needed both ways, so that a certificate without a key, or a key without a certificate, fails
    // at parsing.
    cert->needs(key);
    key->needs(cert);
    app.add_option("--max-connections", cfg.max_connections, "connections served at once")
        ->capture_default_str();
    app.add_option("--max-frame", cfg.max_frame_bytes, "largest message in bytes")
        ->capture_default_str();
    app.add_option("--rate", cfg.rate_per_second, "messages per second a connection may send")
        ->capture_default_str();
    app.add_option("--burst", cfg.rate_burst, "messages a connection may send at once")
        ->capture_default_str();
    app.add_option("--max-per-address", cfg.max_per_address,
                   "connections at once from one address, IPv6 by its /64 (0: no cap)")
        ->capture_default_str();
    app.add_option("--join-rate", cfg.join_rate_per_second,
                   "room joins and look-ups a connection may make per second (0: no limit)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--join-burst", cfg.join_burst,
                   "room joins and look-ups a connection may make at once")
        ->check(CLI::Range(1.0, 1e9))
        ->capture_default_str();
    // The upper bounds here and for room names come from net::limits, so an option can tighten
    // those limits but not go past them.
    app.add_option("--max-nickname", cfg.max_nickname_bytes, "longest nickname, in bytes of UTF-8")
        ->check(CLI::Range(std::size_t{1}, net::limits::max_nickname))
        ->capture_default_str();
    app.add_option("--max-room-name", cfg.max_room_name_bytes,
                   "longest room name, in bytes of UTF-8")
        ->check(CLI::Range(std::size_t{1}, net::limits::max_room_name))
        ->capture_default_str();
    app.add_option("--heartbeat-ms", heartbeat_ms, "a silent connection is dropped after this")
        ->capture_default_str();
    std::size_t rejoin_grace_s = static_cast<std::size_t>(cfg.rejoin_grace.count());
    app.add_option("--rejoin-grace", rejoin_grace_s,
                   "seconds a player whose connection was lost keeps his place in his room for "
                   "a rejoin (0: he leaves at once)")
        ->check(CLI::Range(std::size_t{0}, std::size_t{86400}))
        ->capture_default_str();
    // Whole MiB, rounded down: a default of 1.5 MiB would be shown, and later written back, as 1.
    std::size_t buffered_mb = cfg.max_buffered_bytes_total / (1024 * 1024);
    app.add_option("--buffered-total-mb", buffered_mb,
                   "buffered calls all rooms together keep, in MiB (2 MiB per room)")
        ->capture_default_str();
    std::size_t shed_lag_ms = static_cast<std::size_t>(cfg.shed_lag.count());
    app.add_option("--shed-lag-ms", shed_lag_ms,
                   "a worker this late at its timers is overloaded: new connections are refused "
                   "(server busy) until it keeps up again (0: never)")
        ->check(CLI::Range(std::size_t{0}, std::size_t{60000}))
        ->capture_default_str();
    // The 0.5 rounds to the nearest percent, as the cast alone cuts off: 0.29 * 100 is slightly
    // under 29 in a double and would become 28.
    unsigned shed_busy_percent = static_cast<unsigned>(cfg.shed_busy * 100 + 0.5);
    app.add_option("--shed-busy", shed_busy_percent,
                   "a worker running this percentage of the last second is overloaded: new "
                   "connections are refused (server busy) until it is less busy (0: never)")
        ->check(CLI::Range(0u, 100u))
        ->capture_default_str();
    auto* directory =
        app.add_option("--directory", cfg.directory,
                       "share lobbies and rooms with other nodes through Redis at "
                       "redis://HOST:PORT (none: this node's rooms alone, in memory)");
    auto* node_id = app.add_option("--node-id", cfg.node_id,
                                   "this node's name in the shared directory, unique among the "
                                   "live nodes");
    auto* advertise = app.add_option("--advertise", cfg.advertise,
                                     "ws://HOST:PORT or wss://HOST:PORT where clients reach this "
                                     "node: other nodes send clients of its rooms there");
    // Together these three lines mean all or none: --directory demands the other two, and either
    // of those demands --directory.
    directory->needs(node_id)->needs(advertise);
    node_id->needs(directory);
    advertise->needs(directory);
    std::size_t ttl_ms = static_cast<std::size_t>(cfg.directory_ttl.count());
    app.add_option("--directory-ttl-ms", ttl_ms,
                   "a node's rooms leave the shared directory this long after it stops "
                   "refreshing them (it died); it refreshes three times as often")
        ->check(CLI::Range(std::size_t{30}, std::size_t{3600000}))
        ->capture_default_str();
    std::size_t directory_timeout_ms = static_cast<std::size_t>(cfg.directory_timeout.count());
    app.add_option("--directory-timeout-ms", directory_timeout_ms,
                   "longest wait for one answer of the shared directory; matchmaking then "
                   "fails with \"room directory unavailable\"")
        ->check(CLI::Range(std::size_t{1}, std::size_t{60000}))
        ->capture_default_str();
    // This macro returns from main on a parse error and also after --help, so nothing below runs
    // then. The local variables hold their final values only from here on.
    CLI11_PARSE(app, argc, argv);
    cfg.shed_lag = std::chrono::milliseconds(shed_lag_ms);
    // Divided by 100.0, not 100: in whole numbers 85 / 100 would be 0, which the option documents
    // as never shedding.
    cfg.shed_busy = shed_busy_percent / 100.0;
    cfg.directory_ttl = std::chrono::milliseconds(ttl_ms);
    cfg.directory_timeout = std::chrono::milliseconds(directory_timeout_ms);
    if (!cfg.directory.empty()) {
        // rfind with position 0 can match only at the start, so this asks whether the text begins
        // with the scheme. What follows the scheme is not looked at here.
        if (cfg.directory.rfind("redis://", 0) != 0) {
            std::cerr << "error: --directory wants redis://HOST:PORT, got \"" << cfg.directory
                      << "\"\n";
            return 2;
        }
        // Either scheme will do, but the length has to stay within net::limits::max_url as well.
        if ((cfg.advertise.rfind("ws://", 0) != 0 && cfg.advertise.rfind("wss://", 0) != 0) ||
            cfg.advertise.size() > net::limits::max_url) {
            std::cerr << "error: --advertise wants ws://HOST:PORT or wss://HOST:PORT, got \""
                      << cfg.advertise << "\"\n";
            return 2;
        }
        // An empty value given explicitly still satisfies needs() above, so emptiness is tested
        // here.
        if (cfg.node_id.empty() || cfg.node_id.find('\n') != std::string::npos) {
            std::cerr << "error: --node-id wants a name on one line\n";
            return 2;
        }
    }

    // Yields nothing when the text cannot be parsed, so it has to be tested before host and port
    // are read.
    const auto address = hosting::parse_listen(listen);
    if (!address) {
        std::cerr << "error: --listen wants ADDRESS:PORT, got \"" << listen << "\"\n";
        return 2;
    }
    cfg.address = address->host;
    cfg.port = address->port;
    cfg.heartbeat = std::chrono::milliseconds(heartbeat_ms);
    cfg.rejoin_grace = std::chrono::seconds(rejoin_grace_s);
    // Back from MiB to bytes, the reverse of the division above: 64 becomes 67108864.
    cfg.max_buffered_bytes_total = buffered_mb * 1024 * 1024;
    // The parser let only the five listed words through; should one not be understood, the level
    // cfg already has stays.
    cfg.log_level = hosting::parse_log_level(level).value_or(cfg.log_level);

    // The limit is compared with the connections plus a margin of 64: 1000 connections want 1064
    // files. Falling short only warns, and the server starts all the same.
    const auto files = hosting::raise_open_file_limit();
    if (files < cfg.max_connections + 64)
        std::cerr << "warning: open files are limited to " << files
                  << ", fewer than --max-connections\n";

    // Set up before start(), so that it already exists while the server comes up.
    hosting::StopSignals signals;

    server::Server srv(cfg);
    try {
        // invalid_argument is caught first because it is itself a std::exception: in the other
        // order the general handler would take it and report a listening failure with code 1.
        srv.start();
    } catch (const std::invalid_argument& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "error: cannot listen on " << listen << ": " << e.what() << "\n";
        return 1;
    }
    // Holds the main thread here until a stop is asked for; only then is the server stopped,
    // before srv is destroyed.
    signals.wait();
    srv.stop();
    return 0;
}
