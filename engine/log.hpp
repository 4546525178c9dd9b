#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info = 0, Warning = 1, Error = 2, Off = 3 };

// One log per engine instance. Lines carry a wall-clock stamp and the engine's own time in ms,
// so a virtual-clock run reads the same as a windowed one.
class Log {
public:
    using TimeSource = std::function<std::int64_t()>;

    Log();
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void set_level(LogLevel level) { level_ = level; }
    LogLevel level() const { return level_; }
    bool enabled(LogLevel level) const { return level >= level_; }
    void set_stderr(bool on) { to_stderr_ = on; }
    // Lines below these levels are kept from the terminal and from the file; the log's own
    // level still decides what is written at all.
    void set_stderr_level(LogLevel level) { stderr_level_ = level; }
    void set_file_level(LogLevel level) { file_level_ = level; }
    // Also writes every line to this file (appending). Returns false when it cannot be opened.
    bool set_file(const std::string& path);
    void set_time_source(TimeSource source) { time_ = std::move(source); }
    // Keeps the last lines in memory; tests read them back.
    void set_capture(bool on) { capture_ = on; }
    // Only lines at this level or above are kept in memory.
    void set_capture_level(LogLevel level) { capture_level_ = level; }
    const std::vector<std::string>& captured() const { return captured_; }
    void clear_captured() { captured_.clear(); }
    bool contains(std::string_view needle) const;

    void write(LogLevel level, std::string_view text);

    template <typename... Args> void info(fmt::format_string<Args...> f, Args&&... args) {
        if (enabled(LogLevel::Info))
            write(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
    }
    template <typename... Args> void warning(fmt::format_string<Args...> f, Args&&... args) {
        if (enabled(LogLevel::Warning))
            write(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
    }
    template <typename... Args> void error(fmt::format_string<Args...> f, Args&&... args) {
        if (enabled(LogLevel::Error))
            write(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
    }

private:
    LogLevel level_ = LogLevel::Info;
    LogLevel stderr_level_ = LogLevel::Info;
    LogLevel file_level_ = LogLevel::Info;
    bool to_stderr_ = true;
    bool capture_ = false;
    LogLevel capture_level_ = LogLevel::Info;
    std::unique_ptr<std::ofstream> file_;
    TimeSource time_;
    std::vector<std::string> captured_;
};

} // namespace engine
