// The Mirvalo app: the menu scene and the game scene in a window, or headless on the virtual
// clock for scripted runs, tests and screenshots.
#include "app/app_setup.hpp"
#include "engine/engine.hpp"
#include "engine/sdl/run_options.hpp"
#include "net/session.hpp"
#include "settings/keys.hpp"
#include "services/StoredAnalytics.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    CLI::App cli{"Mirvalo: the card game of 31, against computer players or online"};
    engine::sdl::RunOptions run;
    run.add_to(cli);
    std::string home;
    std::optional<std::uint64_t> seed;
    std::string logFile;
    std::string server;
    cli.add_option(
        "--home", home,
        "folder of the settings file (default: MIRVALO_HOME, else the user's data folder)");
    cli.add_option("--seed", seed, "seed every shuffle and draw, for a run that repeats exactly");
    cli.add_option("--log-file", logFile, "also write the log to this file");
    cli.add_option("--server", server,
                   "room server of the online game for this run, e.g. ws://HOST:27031 (default: the "
                   "stored ServerAddress, ws://127.0.0.1:27031)");
    CLI11_PARSE(cli, argc, argv);

    engine::EngineOptions options;
    options.memory_store = false;
    if (!home.empty()) options.home = home;
    options.platform.seed = seed;
    options.log_file = logFile;

    // Usage events stay in the store, and only with the user's consent. There is no
    // game-services account in this build: its buttons stay without a client.
    std::unique_ptr<StoredAnalytics> usage;
    std::unique_ptr<net::Session> online;
    return engine::sdl::run_app(run, options, [&usage, &online, &server](engine::Engine& e) {
        usage = std::make_unique<StoredAnalytics>(e.store());
        net::Settings net;
        net.server_url =
            server.empty() ? settings::read(e.store(), settings::keys::ServerAddress) : server;
        online = std::make_unique<net::Session>(net);
        RegisterMirvaloScenes(e, usage.get(), nullptr, online.get());
    });
}
