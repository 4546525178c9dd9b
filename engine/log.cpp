/*
 * Filters each message by level, then sends it to up to three places: memory, the terminal and a
 * file. The log's own level is checked first, then the one each place has. Memory gets the bare
 * text; the other two share one stamped line, built only when at least one of them wants it.
 */
#include "engine/log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace engine {

namespace {
const char* level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    case LogLevel::Off:
        break;
    }
    return "";
}

std::string wall_stamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto t = system_clock::to_time_t(now);
    // strftime stops at whole seconds, so the remainder is added by hand: 1234 ms since the epoch
    // gives .234.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return fmt::format("{}.{:03}Z", buf, ms);
}
} // namespace

Log::Log() = default;
Log::~Log() = default;

bool Log::set_file(const std::string& path) {
    auto f = std::make_unique<std::ofstream>(path, std::ios::app);
    // A failed open leaves the previous file in use, since file_ is replaced only after this
    // check.
    if (!*f) return false;
    file_ = std::move(f);
    return true;
}

bool Log::contains(std::string_view needle) const {
    for (const auto& line : captured_)
        if (line.find(needle) != std::string::npos) return true;
    return false;
}

void Log::write(LogLevel level, std::string_view text) {
    if (!enabled(level)) return;
    if (capture_ && level >= capture_level_) captured_.emplace_back(text);
    const bool terminal = to_stderr_ && level >= stderr_level_;
    const bool file = file_ && level >= file_level_;
    if (!terminal && !file) return;
    const std::string game_time = time_ ? fmt::format(" +{}ms", time_()) : std::string{};
    const std::string line =
        fmt::format("{}{} [{}] {}\n", wall_stamp(), game_time, level_name(level), text);
    if (terminal) std::fputs(line.c_str(), stderr);
    if (file) {
        *file_ << line;
        // Without the flush, a crash could lose lines still in the stream's buffer.
        file_->flush();
    }
}

} // namespace engine
