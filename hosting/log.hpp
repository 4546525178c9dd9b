#pragma once

#include <fmt/format.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>

namespace hosting {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

// "debug", "info", "warn", "error" or "off"; nothing for anything else.
std::optional<LogLevel> parse_log_level(std::string_view text);

// Thread-safe line log, one line a call: a UTC time to the millisecond, the level in brackets,
// the text. Lines below the level (and all of them at Off) are never formatted.
class Log {
public:
    explicit Log(LogLevel level = LogLevel::Info, std::FILE* out = stderr)
        : level_(level), out_(out) {}
    bool enabled(LogLevel level) const { return level >= level_ && level_ != LogLevel::Off; }

    template <class... Args> void debug(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::Debug, f, std::forward<Args>(args)...);
    }
    template <class... Args> void info(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::Info, f, std::forward<Args>(args)...);
    }
    template <class... Args> void warn(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::Warning, f, std::forward<Args>(args)...);
    }
    template <class... Args> void error(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::Error, f, std::forward<Args>(args)...);
    }

private:
    template <class... Args>
    void write(LogLevel level, fmt::format_string<Args...> f, Args&&... args) {
        if (!enabled(level)) return;
        line(level, fmt::format(f, std::forward<Args>(args)...));
    }
    void line(LogLevel level, std::string_view text);

    LogLevel level_;
    std::FILE* out_;
    std::mutex mutex_;
};

} // namespace hosting
