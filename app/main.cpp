// The Mirvalo app: the menu scene and the game scene in a window, or headless on the virtual
// clock for scripted runs, tests and screenshots.
#include "app/app_setup.hpp"
#include "art/art.hpp"
#include "engine/engine.hpp"
#include "engine/sdl/run_options.hpp"
#include "net/page_address.hpp"
#include "net/session.hpp"
#include "services/ServiceClient.hpp"
#include "settings/keys.hpp"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#ifndef MIRVALO_SOURCE_PAGES
#define MIRVALO_SOURCE_PAGES ""
#endif

namespace {

// The program's own file, for the pages installed beside it.
std::filesystem::path ProgramFile(const char* argv0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self;
    auto given = std::filesystem::weakly_canonical(argv0, ec);
    return ec ? std::filesystem::path() : given;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Mirvalo: the card game of 31, against computer players or online"};
    engine::sdl::RunOptions run;
    run.add_to(cli);
    run.art = art::load;
    std::string home;
    std::optional<std::uint64_t> seed;
    std::string logFile;
    std::string server;
    std::string services;
    const std::map<std::string, engine::LogLevel> levels{{"info", engine::LogLevel::Info},
                                                         {"warning", engine::LogLevel::Warning},
                                                         {"error", engine::LogLevel::Error},
                                                         {"off", engine::LogLevel::Off}};
    engine::LogLevel terminalLevel = engine::LogLevel::Warning;
    engine::LogLevel fileLevel = engine::LogLevel::Info;
    cli.add_option(
        "--home", home,
        "folder of the settings file (default: MIRVALO_HOME, else the user's data folder)");
    cli.add_option("--seed", seed, "seed every shuffle and draw, for a run that repeats exactly");
    cli.add_option("--log-level", terminalLevel,
                   "what the terminal shows: info, warning, error or off (default: warning)")
        ->transform(CLI::CheckedTransformer(levels, CLI::ignore_case))
        ->option_text("LEVEL");
    cli.add_option("--log-file", logFile, "also write the log to this file");
    cli.add_option("--log-file-level", fileLevel,
                   "what the log file keeps: info, warning, error or off (default: info)")
        ->transform(CLI::CheckedTransformer(levels, CLI::ignore_case))
        ->option_text("LEVEL");
    cli.add_option(
        "--server", server,
        "room server of the online game for this run, e.g. ws://HOST:27031 (default: the "
        "stored ServerAddress, ws://127.0.0.1:27031)");
    cli.add_option("--services", services,
                   "game service of accounts, achievements and leaderboards for this run, e.g. "
                   "http://HOST:27032 (default: the stored ServicesAddress, "
                   "http://127.0.0.1:27032)");
    CLI11_PARSE(cli, argc, argv);

    engine::EngineOptions options;
    options.memory_store = false;
    if (!home.empty()) options.home = home;
    options.platform.seed = seed;
    options.platform.pages_folder =
        engine::Platform::find_pages_folder(ProgramFile(argv[0]), MIRVALO_SOURCE_PAGES);
    options.log_file = logFile;
    options.log_stderr_level = terminalLevel;
    options.log_file_level = fileLevel;
    // Lines nobody keeps are not even made.
    options.log_level = logFile.empty() ? terminalLevel : std::min(terminalLevel, fileLevel);
    run.fullscreen_setting = settings::keys::Fullscreen.name;

    // The game service takes the reports and, with the user's consent, the usage events; both
    // wait in a queue of the client's while it cannot be reached, and the game plays on.
    // The clients the scenes use belong to the setup, which lives as long as the run does (in a
    // browser, past the end of main()).
    struct Clients {
        std::unique_ptr<ServiceClient> client;
        std::unique_ptr<net::Session> online;
    };
    auto clients = std::make_shared<Clients>();
    const bool headless = run.headless;
    const std::string screen = fmt::format("{}x{}", run.width, run.height);
    return engine::sdl::run_app(
        run, options, [clients, server, services, screen, headless](engine::Engine& e) {
            auto& client = clients->client;
            auto& online = clients->online;
            // Pages and mails open in the system's programs only for a person at a screen; a
            // headless run records the addresses.
            e.platform().set_open_urls(!headless);
            if (e.platform().pages_folder().empty())
                e.log().warning("the pages shipped with the game were not found");
            // An address the player stored wins; otherwise a web page reaches the servers on the
            // host it came from (on the desktop the defaults stay as they are).
            auto stored = [&e](settings::StringKey key) {
                return e.store().has(key.name) ? settings::read(e.store(), key)
                                               : net::on_page_host(key.fallback);
            };
            ServiceOptions so;
            so.address = services.empty() ? stored(settings::keys::ServicesAddress) : services;
            const auto language = e.platform().system_language();
            so.device = [screen, language] {
                return DeviceInfo{{},
                                  screen,
                                  language == engine::SystemLanguage::German    ? "de"
                                  : language == engine::SystemLanguage::English ? "en"
                                                                                : "other"};
            };
            client = std::make_unique<ServiceClient>(e.store(), e.clock(), &e.log(), so);
            net::Settings net;
            net.server_url = server.empty() ? stored(settings::keys::ServerAddress) : server;
            online = std::make_unique<net::Session>(net);
            RegisterMirvaloScenes(e, &client->analytics(), client.get(), online.get(),
                                  client.get());
        });
}
