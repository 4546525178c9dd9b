#pragma once

#include "engine/settings_store.hpp"
#include "services/Analytics.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Usage events kept in the settings store, to be inspected and delivered later. Events are kept
// only while collection is switched on (the user's consent); events sent while it is off are
// dropped. The log is one string setting of JSON lines ({"name", "values", "time"}), holding the
// newest events up to a size bound so that it never grows without end.
class StoredAnalytics : public Analytics {
public:
    using TimeSource = std::function<std::int64_t()>; // ms since the epoch

    struct Event {
        std::string name;
        Values values;
        std::int64_t time_ms = 0;
        friend bool operator==(const Event&, const Event&) = default;
    };

    static constexpr std::size_t kMaxLogBytes = 64 * 1024;

    // Without a time source the system's wall clock is used.
    explicit StoredAnalytics(engine::SettingsStore& store, TimeSource now = {});

    using Analytics::CustomEvent;
    void CustomEvent(std::string_view name, const Values& values) override;
    void SetCollection(bool on) override { collection_ = on; }
    void SetDeviceStatistics(bool on) override { device_statistics_ = on; }

    bool collection() const { return collection_; }
    bool device_statistics() const { return device_statistics_; }

    // The kept events, oldest first; a damaged line is skipped.
    std::vector<Event> Events() const;
    // Empties the log, as after a delivery.
    void Clear();

private:
    engine::SettingsStore& store_;
    TimeSource now_;
    bool collection_ = false;
    bool device_statistics_ = false;
};
