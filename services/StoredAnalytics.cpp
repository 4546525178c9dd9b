/*
 * Stores each event by reading the whole log string from the settings store, appending one JSON
 * line and writing it back; reading and clearing go through the same setting. No copy of the log
 * is held in the object, so the setting is the only state that appending, reading and clearing
 * share.
 */
#include "services/StoredAnalytics.hpp"

#include "settings/keys.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>

StoredAnalytics::StoredAnalytics(engine::SettingsStore& store, TimeSource now)
    : store_(store), now_(std::move(now)) {
    if (!now_)
        now_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
}

void StoredAnalytics::CustomEvent(std::string_view name, const Values& values) {
    if (!collection_) return;
    nlohmann::json line;
    line["name"] = std::string(name);
    line["values"] = nlohmann::json::object();
    // A key given twice keeps its last value, and the JSON object sorts its keys, so Events() may
    // return the values in another order than they were passed.
    for (const auto& [key, value] : values)
        line["values"][key] = value;
    line["time"] = now_();
    // Text that is not valid UTF-8 is kept with replacement characters, never refused.
    std::string log = settings::read(store_, settings::keys::AnalyticsEvents);
    // An indent of -1 puts the event on one line, and line breaks inside strings are escaped, so a
    // raw newline only ever ends an event.
    log += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    log += '\n';
    // The oldest lines go first when the log outgrows its bound.
    while (log.size() > kMaxLogBytes) {
        const auto end = log.find('\n');
        // The log ends in a newline here, so an event that alone exceeds the bound is erased too
        // and leaves the log empty.
        if (end == std::string::npos) break;
        log.erase(0, end + 1);
    }
    settings::write(store_, settings::keys::AnalyticsEvents, log);
}

std::vector<StoredAnalytics::Event> StoredAnalytics::Events() const {
    std::vector<Event> out;
    std::istringstream in(settings::read(store_, settings::keys::AnalyticsEvents));
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, bad JSON gives a discarded value instead of throwing.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("name") || !j["name"].is_string())
            continue;
        Event e;
        e.name = j["name"].get<std::string>();
        if (j.contains("values") && j["values"].is_object())
            for (const auto& [key, value] : j["values"].items())
                if (value.is_string()) e.values.emplace_back(key, value.get<std::string>());
        if (j.contains("time") && j["time"].is_number_integer())
            e.time_ms = j["time"].get<std::int64_t>();
        out.push_back(std::move(e));
    }
    return out;
}

void StoredAnalytics::Clear() {
    settings::write(store_, settings::keys::AnalyticsEvents, "");
}
