/*
 * Supplies random sources, the system language and the folders for data and pages, and records
 * addresses before passing them on. The lookups try their candidates in a fixed order and take the
 * first usable one. The language is settled once, at construction, so later changes to the
 * environment do not reach it.
 */
#include "engine/platform.hpp"

#include <cstdlib>

namespace engine {

int Random::next_below(int n) {
    // Returns without drawing, so the generator does not advance; n = 0 would also give the
    // distribution the reversed range 0 to -1.
    if (n <= 1) return 0;
    std::uniform_int_distribution<int> d(0, n - 1);
    return d(gen_);
}

Platform::Platform(PlatformOptions options)
    : options_(options),
      language_(options.language ? *options.language : language_from_environment()) {}

Random Platform::make_random() {
    // The counter rises before use, so the first source gets stream 1; a seeded run repeats only
    // if its sources are made in the same order.
    if (options_.seed) {
        // splitmix64 of (seed, stream): separate sources of one seeded run stay independent.
        std::uint64_t z = *options_.seed + 0x9E3779B97F4A7C15ull * (++streams_);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return Random(z ^ (z >> 31));
    }
    std::random_device rd;
    return Random((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
}

bool Platform::open_url(const std::string& url) {
    opened_.push_back(url);
    if (!open_urls_) return true;
    return start_opener(url);
}

std::filesystem::path Platform::find_pages_folder(const std::filesystem::path& program,
                                                  const std::filesystem::path& source_pages) {
    std::error_code ec;
    if (!program.empty()) {
        // Two parents up: /usr/bin/game looks in /usr/share/mirvalo/pages.
        const auto installed = program.parent_path().parent_path() / "share" / "mirvalo" / "pages";
        if (std::filesystem::is_directory(installed, ec)) return installed.lexically_normal();
    }
    if (!source_pages.empty() && std::filesystem::is_directory(source_pages, ec))
        return source_pages;
    return {};
}

SystemLanguage Platform::language_from_environment() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
        const char* v = std::getenv(var);
        // An empty variable counts as unset. The first one with a value decides alone:
        // LC_ALL=fr_FR gives Other even when LANG is de_DE.
        if (!v || !*v) continue;
        const std::string s(v);
        if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) return SystemLanguage::English;
        if (s.rfind("de", 0) == 0) return SystemLanguage::German;
        if (s.rfind("en", 0) == 0) return SystemLanguage::English;
        return SystemLanguage::Other;
    }
    return SystemLanguage::English;
}

std::filesystem::path Platform::data_folder(const std::optional<std::filesystem::path>& home_flag) {
    // Here too an empty value falls through to the next candidate, ending at the current folder.
    if (home_flag && !home_flag->empty()) return *home_flag;
    if (const char* h = std::getenv("MIRVALO_HOME"); h && *h) return h;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::filesystem::path(x) / "mirvalo";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "mirvalo";
    return std::filesystem::current_path() / ".mirvalo";
}

} // namespace engine
