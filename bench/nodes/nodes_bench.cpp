// Joins by name and at random from a fresh connection: on the room's own node, and on another
// node that sends the client on to it. Prints the median and the 99th percentile.
#include "cluster.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void measure(nodetest::Cluster& c, nodetest::Peer& host, const char* what, int node,
             const std::function<void(net::Client&)>& join) {
    constexpr int rounds = 200;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto& p = c.peer(node, "Joiner");
        const auto start = Clock::now();
        join(p.client);
        // Waits on the joiner's own inbox, so that the figure is the network's, not a poll's.
        const auto limit = start + std::chrono::seconds(10);
        while (!p.client.in_room() && !p.saw("join failed") && Clock::now() < limit) {
            p.client.wait(std::chrono::milliseconds(50));
            p.client.pump();
        }
        if (!p.client.in_room())
            throw std::runtime_error(fmt::format("{}: no join in round {}: {}", what, i, p.text) +
                                     " host: " + host.text);
        times.push_back(ms(Clock::now() - start));
        p.client.disconnect();
        // Not settle(): its barriers would go through the host too, beyond his message rate.
        c.until([&] { return !p.client.busy(); });
    }
    std::sort(times.begin(), times.end());
    fmt::print("{:<44} p50 {:6.3f} ms   p99 {:6.3f} ms\n", what, times[rounds / 2],
               times[rounds * 99 / 100]);
}

} // namespace

int main() {
    nodetest::Cluster c(2, std::chrono::seconds(10));
    auto& host = c.peer(0, "Host");
    host.client.create_room("bench", {16, true, true});
    if (!c.settle() || !host.client.in_room()) return 1;
    auto by_name = [](net::Client& client) { client.join_room("bench"); };
    auto at_random = [](net::Client& client) { client.join_random_room(); };
    measure(c, host, "join by name, on the room's node", 0, by_name);
    measure(c, host, "join by name, sent on from another node", 1, by_name);
    measure(c, host, "join at random, on the room's node", 0, at_random);
    measure(c, host, "join at random, sent on from another node", 1, at_random);
    return 0;
}
