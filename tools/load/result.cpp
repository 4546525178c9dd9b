// A load process's figures: summed over processes, and as the JSON line they travel in.
#include "tools/load/load.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace load {

// Counts add up, while durations and delays take the larger value. Merging into a fresh Result
// yields the other one's figures, which is how main starts its total.
void Result::merge(const Result& o) {
    clients += o.clients;
    connected += o.connected;
    sent += o.sent;
    expected += o.expected;
    delivered += o.delivered;
    lost += o.lost;
    out_of_order += o.out_of_order;
    unexpected += o.unexpected;
    unresolved += o.unresolved;
    failures += o.failures;
    left += o.left;
    joined += o.joined;
    redirected += o.redirected;
    unfinished += o.unfinished;
    // The processes send at the same time, so their sending times overlap and are not summed.
    send_seconds = std::max(send_seconds, o.send_seconds);
    // Buckets match by their start, and a missing one begins at 0: {0: 3, 10: 1} merged with {10:
    // 2} gives {0: 3, 10: 3}.
    for (const auto& [k, v] : o.latency_us)
        latency_us[k] += v;
    max_latency_us = std::max(max_latency_us, o.max_latency_us);
    max_join_us = std::max(max_join_us, o.max_join_us);
    // Both vectors grow together and never shrink, so that one index means the same second in
    // each. The other result must likewise have two vectors of equal length.
    if (o.delivered_per_second.size() > delivered_per_second.size()) {
        delivered_per_second.resize(o.delivered_per_second.size(), 0);
        max_us_per_second.resize(o.delivered_per_second.size(), 0);
    }
    for (std::size_t i = 0; i < o.delivered_per_second.size(); ++i) {
        delivered_per_second[i] += o.delivered_per_second[i];
        max_us_per_second[i] = std::max(max_us_per_second[i], o.max_us_per_second[i]);
    }
}

// The keys must stay the same as those in from_json, which requires every one of them.
std::string Result::to_json() const {
    nlohmann::json j;
    j["clients"] = clients;
    j["connected"] = connected;
    j["sent"] = sent;
    j["expected"] = expected;
    j["delivered"] = delivered;
    j["lost"] = lost;
    j["out_of_order"] = out_of_order;
    j["unexpected"] = unexpected;
    j["unresolved"] = unresolved;
    j["failures"] = failures;
    j["left"] = left;
    j["joined"] = joined;
    j["redirected"] = redirected;
    j["unfinished"] = unfinished;
    j["send_seconds"] = send_seconds;
    j["max_latency_us"] = max_latency_us;
    j["max_join_us"] = max_join_us;
    j["delivered_per_second"] = delivered_per_second;
    j["max_us_per_second"] = max_us_per_second;
    // Written as pairs, such as [[0,3],[10,1]], because the keys of a JSON object can only be
    // strings.
    auto& h = j["latency_us"] = nlohmann::json::array();
    for (const auto& [k, v] : latency_us)
        h.push_back({k, v});
    return j.dump();
}

// Throws on malformed text or a missing key, which main catches and turns into exit code 1.
Result Result::from_json(const std::string& text) {
    const auto j = nlohmann::json::parse(text);
    Result r;
    r.clients = j.at("clients");
    r.connected = j.at("connected");
    r.sent = j.at("sent");
    r.expected = j.at("expected");
    r.delivered = j.at("delivered");
    r.lost = j.at("lost");
    r.out_of_order = j.at("out_of_order");
    r.unexpected = j.at("unexpected");
    r.unresolved = j.at("unresolved");
    r.failures = j.at("failures");
    r.left = j.at("left");
    r.joined = j.at("joined");
    r.redirected = j.at("redirected");
    r.unfinished = j.at("unfinished");
    r.send_seconds = j.at("send_seconds");
    r.max_latency_us = j.at("max_latency_us");
    r.max_join_us = j.at("max_join_us");
    r.delivered_per_second = j.at("delivered_per_second").get<std::vector<std::int64_t>>();
    r.max_us_per_second = j.at("max_us_per_second").get<std::vector<std::int64_t>>();
    for (const auto& p : j.at("latency_us"))
        r.latency_us[p.at(0).get<std::int64_t>()] = p.at(1).get<std::int64_t>();
    return r;
}

} // namespace load
