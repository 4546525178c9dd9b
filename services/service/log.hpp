#pragma once

#include <fmt/format.h>

#include <mutex>
#include <string_view>

namespace services {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

// Parses "debug", "info", "warn", "error" or "off"; false for anything else.
bool parse_log_level(std::string_view text, LogLevel& level);

// Thread-safe line log on stderr. Passwords and tokens are never passed to it: requests are
// logged by method, path and status only.
class Log {
public:
    explicit Log(LogLevel level = LogLevel::Info) : level_(level) {}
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
    std::mutex mutex_;
};

} // namespace services
