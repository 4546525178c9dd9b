#pragma once

// A server on a free port of 127.0.0.1 for each test, and peers that record what reaches them.

#include "net/client.hpp"
#include "net/view.hpp"
#include "net/wire.hpp"
#include "server/server.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nettest {

struct Recorder : net::Callbacks {
    void on_connected() override { events.push_back("connected"); }
    void on_connection_failed(const std::string& r) override {
        events.push_back("connection failed: " + r);
    }
    void on_disconnected(net::DisconnectCause, const std::string&) override {
        events.push_back("disconnected");
    }
    void on_joined_lobby() override { events.push_back("joined lobby"); }
    void on_join_random_failed(net::ErrorCode c, const std::string& t) override {
        events.push_back("join random failed");
        last_error = c;
        last_text = t;
    }
    void on_create_room_failed(net::ErrorCode c, const std::string& t) override {
        events.push_back("create failed");
        last_error = c;
        last_text = t;
    }
    void on_join_room_failed(net::ErrorCode c, const std::string& t) override {
        events.push_back("join failed");
        last_error = c;
        last_text = t;
    }
    void on_joined_room() override { events.push_back("joined room"); }
    void on_left_room() override { events.push_back("left room"); }
    void on_player_entered(const net::Player& p) override {
        events.push_back("entered " + std::to_string(p.actor));
    }
    void on_player_left(const net::Player& p) override {
        events.push_back("left " + std::to_string(p.actor));
    }
    void on_master_switched(const net::Player& p) override {
        events.push_back("master " + std::to_string(p.actor));
    }
    void on_player_properties_changed(const net::Player& p, const net::Properties&) override {
        events.push_back("properties " + std::to_string(p.actor));
    }
    void on_rpc(const net::RpcCall& call) override {
        calls.push_back(call);
        if (log_calls) events.push_back("rpc " + call.name);
    }
    void on_scene_load(int index) override { scenes.push_back(index); }
    void on_error(net::ErrorCode c, const std::string& t) override {
        events.push_back("error");
        last_error = c;
        last_text = t;
    }
    void on_player_inactive(const net::Player& p) override {
        events.push_back("inactive " + std::to_string(p.actor));
    }
    void on_player_active(const net::Player& p) override {
        events.push_back("active " + std::to_string(p.actor));
    }
    void on_reconnecting(const std::string&) override { events.push_back("reconnecting"); }
    void on_rejoined(std::int64_t missed) override {
        events.push_back("rejoined, missed " + std::to_string(missed));
    }
    void on_rejoin_failed(net::ErrorCode c, const std::string& t) override {
        events.push_back("rejoin failed");
        last_error = c;
        last_text = t;
    }
    bool saw(const std::string& e) const;
    // The events since the last call of this, and how many there are.
    std::vector<std::string> take();
    std::size_t fresh() const { return events.size() - taken; }

    std::vector<std::string> events;
    std::size_t taken = 0;
    std::vector<net::RpcCall> calls;
    std::vector<int> scenes;
    net::ErrorCode last_error = net::ErrorCode::None;
    std::string last_text;  // of the last failure or error
    bool log_calls = false; // calls go into `events` too, for tests of their order
};

struct Peer {
    Recorder rec;
    net::Client client{rec};
    std::vector<std::string> call_names() const;
};

server::Config quiet_config();

class NetTest : public ::testing::Test {
protected:
    explicit NetTest(server::Config config = quiet_config()) : server_(config) {}
    void SetUp() override { port_ = server_.start(); }
    void TearDown() override;

    net::Settings settings() const;
    // Connected, in the lobby, nickname set.
    Peer& peer(const std::string& nickname, const std::string& version = "v1.7.3");
    bool settle(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Settles again and again until `done` holds. For what the server does on its own after a
    // connection ends (a player leaving his room), which no barrier of the others waits for.
    bool settle_until(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));
    std::vector<net::Client*> clients();

    server::Server server_;
    std::uint16_t port_ = 0;
    std::vector<std::unique_ptr<Peer>> peers_;
};

// A bare WebSocket client that sends whatever bytes a test wants.
class RawPeer {
public:
    explicit RawPeer(std::uint16_t port);
    ~RawPeer();
    void send(const std::string& frame);
    void send_text(const std::string& frame);
    void hello(const std::string& version = "v1.7.3", const std::string& nickname = "raw");
    // A WebSocket ping; the server's pongs are counted as the frames are read.
    void ping();
    // The client's clean close: the close frame, then what comes until the server's answer.
    void close();
    int pongs() const;
    // The next frame, or nothing once the server has closed (or the time ran out).
    std::optional<net::wire::ServerMessage>
    next(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads until the server closes; returns the error it gave before closing, if any.
    std::optional<net::wire::Error>
    until_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool closed() const { return closed_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool closed_ = false;
};

} // namespace nettest
