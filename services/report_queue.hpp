#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace engine {
class Log;
}

namespace services {

// What waits to be sent to the game service, kept in a small SQLite file of its own (WAL,
// synchronous FULL): an entry pushed is on disk when push() returns and leaves only when the
// service has acknowledged it, so a report survives a crash or a restart of the app. Entries
// keep their order; reports and usage events are two lines of it, sent independently.
class ReportQueue {
public:
    enum class Kind { Report = 1, Event = 2 };

    struct Entry {
        std::int64_t seq = 0; // rising: the order they were pushed
        Kind kind = Kind::Report;
        std::string target; // the request's path, for reports
        std::string body;   // JSON, the idempotency key included
    };

    // An empty path keeps the queue in memory. A file that cannot be opened is logged and the
    // queue kept in memory for the run.
    ReportQueue(const std::filesystem::path& file, engine::Log* log);
    ~ReportQueue();
    ReportQueue(const ReportQueue&) = delete;
    ReportQueue& operator=(const ReportQueue&) = delete;

    // The entry's sequence number; 0 (and a log line) when it could not be stored.
    std::int64_t push(Kind kind, std::string_view target, std::string_view body);
    // The oldest entries of one kind, at most `limit`.
    std::vector<Entry> front(Kind kind, std::size_t limit) const;
    bool remove(const std::vector<std::int64_t>& seqs);
    bool clear(Kind kind);
    std::size_t size(Kind kind) const;
    // Drops the oldest entries of one kind beyond `keep`.
    void trim(Kind kind, std::size_t keep);

    bool on_disk() const { return on_disk_; }

private:
    bool exec(const char* sql) const;

    sqlite3* db_ = nullptr;
    engine::Log* log_;
    bool on_disk_ = false;
};

} // namespace services
