/*
 * Maps level names to levels and writes log lines to stderr, stamped in UTC with milliseconds.
 * Each line is built whole before the lock is taken, so the lock covers only the write.
 */
#include "services/service/log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace services {

namespace {
// Indexed by the value of LogLevel, so the order must follow the enum: Warning is 2 and prints as
// "warn".
constexpr std::string_view level_names[] = {"debug", "info", "warn", "error", "off"};
}

bool parse_log_level(std::string_view text, LogLevel& level) {
    for (int i = 0; i < 5; ++i)
        if (text == level_names[i]) {
            level = static_cast<LogLevel>(i);
            return true;
        }
    // An unknown name leaves level as the caller set it.
    return false;
}

void Log::line(LogLevel level, std::string_view text) {
    const auto now = std::chrono::system_clock::now();
    const auto secs = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    auto out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z [{}] {}\n",
                           tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                           tm.tm_sec, ms.count(), level_names[static_cast<int>(level)], text);
    std::lock_guard lock(mutex_);
    std::fwrite(out.data(), 1, out.size(), stderr);
}

} // namespace services
