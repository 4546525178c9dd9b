#pragma once

// A Redis and several mirvalo-server nodes sharing their rooms through it, each a real process
// on a free port of 127.0.0.1, started and stopped by the test; and peers with the real client.

#include "net/client.hpp"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nodetest {

// A child process whose output goes to a file; it dies with the test program.
class Process {
public:
    Process(std::vector<std::string> argv, const std::string& log);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    void kill_hard(); // SIGKILL: a node or a Redis that dies
    // SIGTERM, then waits: how it ended, as waitpid has it; 0 also when it had ended already.
    int stop();
    // Waits for it to end by itself: its exit code; -1 when it did not end in time, or by a
    // signal.
    int wait(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
};

// Ports of 127.0.0.1 that nothing listens on now, all different.
std::vector<std::uint16_t> free_ports(std::size_t count);
std::uint16_t free_port();
// Waits until something accepts connections on the port; false after `limit`.
bool accepting(std::uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(10));

struct Peer : net::Callbacks {
    void on_connected() override { events.push_back("connected"); }
    void on_connection_failed(const std::string&) override { events.push_back("connect failed"); }
    void on_disconnected(net::DisconnectCause, const std::string&) override {
        events.push_back("disconnected");
    }
    void on_join_random_failed(net::ErrorCode c, const std::string& t) override {
        failed("join random failed", c, t);
    }
    void on_create_room_failed(net::ErrorCode c, const std::string& t) override {
        failed("create failed", c, t);
    }
    void on_join_room_failed(net::ErrorCode c, const std::string& t) override {
        failed("join failed", c, t);
    }
    void on_rejoin_failed(net::ErrorCode c, const std::string& t) override {
        failed("rejoin failed", c, t);
    }
    void on_error(net::ErrorCode c, const std::string& t) override { failed("error", c, t); }
    void on_joined_room() override { events.push_back("joined room"); }
    void on_left_room() override { events.push_back("left room"); }
    void on_player_entered(const net::Player&) override { events.push_back("entered"); }
    void on_reconnecting(const std::string&) override { events.push_back("reconnecting"); }
    void on_rejoined(std::int64_t) override { events.push_back("rejoined"); }
    void on_rpc(const net::RpcCall& call) override { calls.push_back(call.name); }

    void failed(const char* what, net::ErrorCode c, const std::string& t) {
        events.push_back(what);
        code = c;
        text = t;
    }
    bool saw(const std::string& event) const;
    // The last event, or "" when there is none.
    std::string last() const { return events.empty() ? std::string() : events.back(); }

    net::Client client{*this};
    std::vector<std::string> events;
    std::vector<std::string> calls;
    net::ErrorCode code = net::ErrorCode::None;
    std::string text;
};

class Cluster {
public:
    // Redis and `nodes` nodes, each with the given room expiry.
    explicit Cluster(int nodes, std::chrono::milliseconds ttl = std::chrono::milliseconds(1500));
    ~Cluster();

    std::string url(int node) const;
    std::uint16_t redis_port() const { return redis_port_; }
    void kill_node(int node);
    void restart_node(int node) { start_node(node); }
    void kill_redis();
    void start_redis();
    // Another node with that id, run until it ends by itself: its exit code and its output.
    std::pair<int, std::string> run_node(const std::string& id);

    // Connected to `node` with that nickname and game version.
    Peer& peer(int node, const std::string& nickname, const std::string& version = "v1");
    std::vector<net::Client*> clients() const;
    // Every peer's requests answered.
    bool settle(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Pumps until `done` holds; false after `limit`.
    bool until(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    void start_node(int node);
    std::vector<std::string> node_args(const std::string& id, std::uint16_t port) const;

    std::string dir_;
    std::chrono::milliseconds ttl_;
    std::uint16_t redis_port_ = 0;
    std::unique_ptr<Process> redis_;
    std::vector<std::uint16_t> ports_;
    std::vector<std::unique_ptr<Process>> nodes_;
    std::vector<std::unique_ptr<Peer>> peers_;
};

} // namespace nodetest
