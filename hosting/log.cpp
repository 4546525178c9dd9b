/*
 * Maps level names to levels and writes each log line as one finished string.
 */
#include "hosting/log.hpp"

#include <array>
#include <chrono>
#include <ctime>

namespace hosting {

namespace {
// Indexed by the value of LogLevel, so the order must match the enum.
constexpr std::array<std::string_view, 5> level_names{"debug", "info", "warn", "error", "off"};
}

// The match is exact, case included: "warn" sits at index 2 and gives Warning, "WARN" gives
// nothing.
std::optional<LogLevel> parse_log_level(std::string_view text) {
    for (std::size_t i = 0; i < level_names.size(); ++i)
        if (text == level_names[i]) return static_cast<LogLevel>(i);
    return std::nullopt;
}

void Log::line(LogLevel level, std::string_view text) {
    const auto now = std::chrono::system_clock::now();
    const auto secs = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    auto out =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z [{}] {}\n", tm.tm_year + 1900,
                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms.count(),
                    level_names[static_cast<std::size_t>(level)], text);
    // Held for the write alone; formatting runs unlocked, so lines may land slightly out of time
    // order.
    std::lock_guard lock(mutex_);
    std::fwrite(out.data(), 1, out.size(), out_);
}

} // namespace hosting
