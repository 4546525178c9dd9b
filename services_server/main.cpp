// mirvalo-services: accounts, achievements, leaderboards and usage events for Mirvalo.
#include "hosting/limits.hpp"
#include "hosting/listen.hpp"
#include "hosting/log.hpp"
#include "hosting/signals.hpp"
#include "services_server/service.hpp"

#include <CLI/CLI.hpp>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef MIRVALO_SOURCE_PROJECT
// A build can define this macro itself; the definition here keeps the code compiling when it does
// not.
#define MIRVALO_SOURCE_PROJECT ""
#endif

namespace {

// The project file installed beside the program (share/mirvalo/services/project.json), else
// the one of the source tree this program was built from.
std::filesystem::path default_project(const char* argv0) {
    // Passing an error_code makes the filesystem calls report failure through it instead of
    // throwing, so a failed lookup moves on to the next candidate.
    std::error_code ec;
    // Linux keeps /proc/self/exe as a link to the running executable, so the result depends
    // neither on the working directory nor on how the program was typed. If it cannot be resolved,
    // argv0 is made absolute against the working directory.
    auto program = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) program = std::filesystem::absolute(argv0, ec);
    // The first parent_path drops the program's name and the second its folder: /opt/m/bin/prog
    // leads to /opt/m/share/mirvalo/services/project.json.
    const auto installed =
        program.parent_path().parent_path() / "share" / "mirvalo" / "services" / "project.json";
    if (std::filesystem::exists(installed, ec)) return installed;
    return MIRVALO_SOURCE_PROJECT;
}

} // namespace

// Parses the options, then either prints the event report and exits or runs the service until a
// stop signal. Exit code 2 stands for a bad --listen or --allow-origin value, 1 for a failure
// while opening the store, building the service or starting it, and 0 for a normal end.
int main(int argc, char** argv) {
    services::ServiceConfig cfg;
    CLI::App app{"mirvalo-services: accounts, achievements, leaderboards and usage events for "
                 "Mirvalo"};
    // These initial values are the defaults. capture_default_str copies the value a variable holds
    // at the time of the call into the help text, so they must be set before the options are
    // added.
    std::string listen = "127.0.0.1:27032";
    std::string level = "info";
    std::string project;
    std::string pwhash = "interactive";
    bool report = false;
    int report_days = 30;
    app.add_option("--listen", listen, "HOST:PORT to listen on (port 0: any free port)")
        ->capture_default_str();
    app.add_option("--db", cfg.db,
                   "store: sqlite:PATH, or a PostgreSQL address postgresql://... "
                   "(default: sqlite:<data folder>/services.db)");
    app.add_option("--project", project,
                   "the game-services project file: the achievements and leaderboards, with the "
                   "largest increment and score each takes (default: the installed project.json)");
    app.add_option("--log-level", level, "debug, info, warn, error or off")
        ->option_text("LEVEL")
        ->check(CLI::IsMember({"debug", "info", "warn", "error", "off"}))
        ->capture_default_str();
    auto* cert =
        app.add_option("--cert", cfg.cert_file, "TLS certificate chain (PEM); enables TLS");
    auto* key = app.add_option("--key", cfg.key_file, "TLS private key (PEM)");
    // The two needs() calls make either option without the other a parse error, so the service is
    // not configured with half a key pair.
    cert->needs(key);
    key->needs(cert);
    std::vector<std::string> origins;
    // An option bound to a vector would otherwise take the words that follow it as further values.
    // Here one --allow-origin takes one value, and take_all gathers the repeats.
    app.add_option("--allow-origin", origins,
                   "a web page's origin, http(s)://HOST[:PORT], that may call the service from a "
                   "browser (CORS); repeat for more (default: none)")
        ->option_text("ORIGIN")
        ->allow_extra_args(false)
        ->take_all();
    app.add_flag("--report", report, "print event counts by day and name from --db, then exit");
    app.add_option("--days", report_days, "days that --report covers")
        ->check(CLI::Range(1, 3660))
        ->capture_default_str();
    app.add_option("--report-token", cfg.api.report_token,
                   "token that GET /v1/report wants as Bearer (unset: the endpoint is off)");
    app.add_option("--threads", cfg.threads, "worker threads (0: two per core, at least four)")
        ->capture_default_str();
    app.add_option("--address-rate", cfg.api.address_rate,
                   "requests a second per client address (0: no limit)")
        ->capture_default_str();
    app.add_option("--address-burst", cfg.api.address_burst,
                   "requests a client address may send at once")
        ->capture_default_str();
    app.add_option("--account-rate", cfg.api.account_rate,
                   "reports a second per account (0: no limit)")
        ->capture_default_str();
    app.add_option("--account-burst", cfg.api.account_burst, "reports an account may send at once")
        ->capture_default_str();
    app.add_option("--auth-per-minute", cfg.api.auth_per_minute,
                   "account creations and sign-ins a minute per address (0: no limit)")
        ->capture_default_str();
    app.add_option("--account-auth-per-minute", cfg.api.account_auth_per_minute,
                   "sign-ins a minute per account name, from all addresses together (0: no limit)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--events-per-minute", cfg.api.events_per_minute,
                   "usage events a minute per address, of those sent without an account "
                   "(0: no limit)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--events-burst", cfg.api.events_burst,
                   "usage events an address may send at once without an account (at least 100, "
                   "one full batch)")
        ->check(CLI::Range(100.0, 1e9))
        ->capture_default_str();
    app.add_option("--keep-events-days", cfg.api.keep_events_days,
                   "days usage events are kept; older ones are deleted at start and once a day "
                   "(0: kept for good)")
        ->check(CLI::Range(0, 36600))
        ->capture_default_str();
    // The IsMember check leaves two possible values, which is why the later comparison with "min"
    // can treat the other case as interactive.
    app.add_option("--pwhash-limits", pwhash,
                   "Argon2id cost: interactive, or min for tests only (weak hashes)")
        ->check(CLI::IsMember({"interactive", "min"}))
        ->capture_default_str();
    // The macro returns from main with CLI11's own exit code on --help or a bad option. Neither
    // the store nor the network has been touched by then.
    CLI11_PARSE(app, argc, argv);

    // Checked before the modes part ways, so a malformed --listen stops --report as well.
    const auto address = hosting::parse_listen(listen);
    if (!address) {
        std::cerr << "error: --listen wants HOST:PORT, got \"" << listen << "\"\n";
        return 2;
    }
    // The policy's constructor throws on a malformed origin; catching it here lets the message
    // name the option at fault.
    try {
        cfg.cors = services::CorsPolicy(origins);
    } catch (const std::invalid_argument& e) {
        std::cerr << "error: --allow-origin: " << e.what() << "\n";
        return 2;
    }
    cfg.address = address->host;
    cfg.port = address->port;
    // If the text is not recognised as a level, the one already in the configuration stays.
    cfg.log_level = hosting::parse_log_level(level).value_or(cfg.log_level);
    cfg.api.hash_limits =
        pwhash == "min" ? services::HashLimits::Minimum : services::HashLimits::Interactive;
    cfg.project = project.empty() ? default_project(argv[0]) : std::filesystem::path(project);

    // The report reads the store directly, without building a Service or opening a port. With
    // PostgreSQL, opening the store also migrates the schema and prunes expired rows.
    if (report) {
        try {
            std::unique_ptr<services::Store> store;
            if (cfg.db.empty())
                store = services::open_store(
                    "sqlite:" + (services::default_data_folder() / "services.db").string());
            else
                store = services::open_store(cfg.db);
            // event_counts takes seconds since the Unix epoch, so the clock's finer ticks are cut
            // to whole seconds.
            const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            std::cout << services::format_event_counts(store->event_counts(report_days, now));
            return 0;
        } catch (const std::exception& e) {
            std::cerr << "error: " << e.what() << "\n";
            return 1;
        }
    }

    // Every connection is a file: as many as the machine allows, as the room server takes.
    const auto files = hosting::raise_open_file_limit();
    // The margin of 64 comes on top of the client connections: with 1000 connections the warning
    // appears below 1064. It is a warning and not an error, so the service still starts with the
    // lower limit.
    if (files < cfg.max_connections + 64)
        std::cerr << "warning: open files are limited to " << files
                  << ", fewer than the connections the service takes\n";

    // Exists before the service starts and, being declared before it, is destroyed after it.
    hosting::StopSignals signals;

    // Declared outside the try block so that it outlives construction. Building and starting have
    // separate handlers, since only a failure to start is reported as being unable to listen.
    std::unique_ptr<services::Service> service;
    try {
        service = std::make_unique<services::Service>(cfg);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    try {
        service->start();
    } catch (const std::exception& e) {
        std::cerr << "error: cannot listen on " << listen << ": " << e.what() << "\n";
        return 1;
    }
    // The port is on stdout, so that a script that asked for port 0 learns which it got.
    std::cout << "listening on " << cfg.address << ":" << service->port() << std::endl;
    // Blocks the main thread until a stop is asked for; stop() then runs before the service is
    // destroyed at the end of main.
    signals.wait();
    service->stop();
    return 0;
}
