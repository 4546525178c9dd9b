#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The usage-analytics service: named events, each with optional named values. Whether events
// are collected at all is switched by the user's consent.
class Analytics {
public:
    using Values = std::vector<std::pair<std::string, std::string>>;

    virtual ~Analytics() = default;

    virtual void CustomEvent(std::string_view name, const Values& values) = 0;
    void CustomEvent(std::string_view name) { CustomEvent(name, Values{}); }
    virtual void SetCollection(bool on) = 0;
    virtual void SetDeviceStatistics(bool on) = 0;
};
