#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

class main;

namespace sim {

// The hand history: one JSON object a line, every one with "t", the virtual milliseconds since
// the game scene started.
class Trace {
public:
    Trace() = default;
    // "-" is standard output. Throws std::runtime_error when the file cannot be opened.
    explicit Trace(const std::string& where);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    bool on() const { return out_ != nullptr; }
    void Write(std::int64_t t, nlohmann::ordered_json event);
    // A line made by Line().
    void WriteLine(const std::string& line);
    void Flush();

    // The event as Write() writes it, without the newline.
    static std::string Line(std::int64_t t, nlohmann::ordered_json event);

private:
    std::FILE* out_ = nullptr;
    bool own_ = false;
};

// A hand history kept in memory, for games that run side by side and are written in order.
class TraceLines {
public:
    explicit TraceLines(bool on = false) : on_(on) {}
    bool on() const { return on_; }
    void Write(std::int64_t t, nlohmann::ordered_json event) {
        if (on_) lines_.push_back(Trace::Line(t, std::move(event)));
    }
    std::vector<std::string> Take() { return std::move(lines_); }

private:
    bool on_;
    std::vector<std::string> lines_;
};

// The cards a seat holds (0 the human, 1..4 the computer records), none for a seat without.
std::optional<std::array<int, 3>> SeatHand(const main& t, int seat);
nlohmann::ordered_json HandsJson(const main& t);
nlohmann::ordered_json MidJson(const main& t);

nlohmann::ordered_json DeckEvent(const main& t);
nlohmann::ordered_json OpeningEvent(const main& t);
nlohmann::ordered_json TurnEvent(const main& t, int seat);
nlohmann::ordered_json NewMidEvent(const main& t, bool reshuffled);
nlohmann::ordered_json RoundEndEvent(const main& t);

} // namespace sim
