#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace load {

struct Options {
    // One server, or several nodes sharing a room directory: each room is then made on one node
    // (in turn) by its first player, and its last player asks another node, which sends him on.
    std::vector<std::string> servers = {"ws://127.0.0.1:27031"};
    int rooms = 2;
    double rate = 4; // messages per client per second
    double seconds = 5;
    int procs = 1;
    unsigned threads = 4; // per process
    int server_pid = 0;   // 0: look up the process listening on the server's port
    int buffered_every = 8;
    int buffered_limit = 0; // buffered calls per client at most; 0: no limit
    int properties_every = 10;
    // Percent of the clients that leave their room per minute, each replaced by a newcomer
    // who joins the same room on a new connection. 0: the rooms stay as they met.
    double churn = 0;
    std::string version = "load-1";
};

// What one process measured; sums and merges over processes.
struct Result {
    std::int64_t clients = 0;
    std::int64_t connected = 0;
    std::int64_t sent = 0;
    std::int64_t expected = 0;
    std::int64_t delivered = 0;
    std::int64_t lost = 0;
    std::int64_t out_of_order = 0;
    std::int64_t unexpected = 0; // a message that reached a player it should not have reached
    std::int64_t unresolved = 0; // a pair of players whose join or leave was never seen
    std::int64_t failures = 0;
    std::int64_t left = 0;       // clients that left their room during the run
    std::int64_t joined = 0;     // newcomers that took their seats
    std::int64_t redirected = 0; // joins sent on to the node that owns the room
    std::int64_t unfinished = 0; // clients whose closing round did not come back in time
    double send_seconds = 0;
    std::map<std::int64_t, std::int64_t> latency_us; // bucket start (10 us wide) -> count
    std::int64_t max_latency_us = 0;
    std::int64_t max_join_us = 0; // a newcomer's connect to its seat in the room
    // Per second of sending: messages delivered and the longest delay, to tell a steady delay
    // from a stall.
    std::vector<std::int64_t> delivered_per_second;
    std::vector<std::int64_t> max_us_per_second;
    void merge(const Result& other);
    std::string to_json() const;
    static Result from_json(const std::string& text);
};

// Runs `rooms` rooms of four clients, numbered from `first_room`, in this process. `ready` is
// called once all have met in their rooms and must return when sending may start; `settled`
// once the closing round is over, and must return when the clients may close.
Result run(
    const Options& options, int first_room, int rooms, const std::function<void()>& ready,
    const std::function<void()>& settled = [] {});

} // namespace load
