#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace engine {

enum class SystemLanguage { English, German, Other };

// The pseudo-random source of one table: next below n, uniform.
class Random {
public:
    explicit Random(std::uint64_t seed) : gen_(seed) {}
    int next_below(int n);

private:
    std::mt19937_64 gen_;
};

struct PlatformOptions {
    std::optional<std::uint64_t> seed;      // given: every source is reproducible
    std::optional<SystemLanguage> language; // given: overrides the locale
    bool development_build = false;
    bool network_available = true;
    // The pages shipped with the game (privacy policy, legal notes); empty: none.
    std::filesystem::path pages_folder;
    // The system's program that opens an address, looked up on PATH.
    std::string url_opener = "xdg-open";
};

// Facts of the device the game reads, and the few things it asks of the system.
class Platform {
public:
    explicit Platform(PlatformOptions options);

    SystemLanguage system_language() const { return language_; }
    bool development_build() const { return options_.development_build; }
    bool network_available() const { return options_.network_available; }
    void set_network_available(bool on) { options_.network_available = on; }

    // A new random source; seeded from the given seed (one stream per call) or unpredictably.
    Random make_random();

    // Opens an address in the system browser or mail program; headless runs only record it.
    // False when the opener cannot be started. It is left running on its own: it may live as
    // long as the browser, and no child of this program is left behind for it.
    bool open_url(const std::string& url);
    void set_open_urls(bool really) { open_urls_ = really; }
    const std::vector<std::string>& opened_urls() const { return opened_; }

    // The folder of the pages shipped with the game; the only local files the game opens.
    const std::filesystem::path& pages_folder() const { return options_.pages_folder; }
    void set_pages_folder(std::filesystem::path folder) {
        options_.pages_folder = std::move(folder);
    }
    // Where the shipped pages lie for the program at `program`: share/mirvalo/pages beside
    // the folder it is installed in, else `source_pages` (a program run from its build folder);
    // empty when neither folder exists.
    static std::filesystem::path find_pages_folder(const std::filesystem::path& program,
                                                   const std::filesystem::path& source_pages);

    // The locale environment, as the system reports its language.
    static SystemLanguage language_from_environment();
    // `settings.db`'s folder: the flag, else MIRVALO_HOME, else $XDG_DATA_HOME/mirvalo, else
    // ~/.local/share/mirvalo.
    static std::filesystem::path data_folder(const std::optional<std::filesystem::path>& home_flag);

private:
    // Hands the address to the system (platform_opener.cpp; in a browser engine/web/opener.cpp).
    bool start_opener(const std::string& url);

    PlatformOptions options_;
    SystemLanguage language_;
    std::uint64_t streams_ = 0;
    bool open_urls_ = false;
    std::vector<std::string> opened_;
};

} // namespace engine
