#pragma once

// The room server in process for the client library's tests: the real sessions and rooms of
// server::MemoryServer, each peer's real client library joined to it by links that can fail the
// way networks do, and one virtual clock for the server's grace and the clients' retries.
// Nothing runs between two steps, so every order a test sees is the only one there is.
#include "harness.hpp"

#include "net/link.hpp"
#include "server/memory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nettest {

inline server::Config memory_config() {
    server::Config c;
    c.log_level = server::LogLevel::Off;
    // The rate limits count wall-clock time: out of the way.
    c.rate_per_second = 1e9;
    c.rate_burst = 1e9;
    c.join_rate_per_second = 0;
    c.max_per_address = 0;
    return c;
}

// A client's link to the in-process server, which the test can break: drop() ends the socket
// under both ends; go_silent() ends it for the client only, as a network that went away does,
// while the server still writes to a connection nobody reads.
class TestLink final : public net::Link, public std::enable_shared_from_this<TestLink> {
public:
    TestLink(server::MemoryServer& server, Handlers handlers, bool reachable)
        : server_(server), handlers_(std::move(handlers)), reachable_(reachable) {}

    void open(const net::Endpoint&) override {
        if (!reachable_) return end("no network", false, false);
        std::weak_ptr<TestLink> weak = weak_from_this();
        server::MemoryPeer peer;
        peer.message = [weak](std::string_view message) {
            if (auto self = weak.lock(); self && !self->ended_) self->handlers_.message(message);
        };
        peer.closed = [weak](bool by_server) {
            if (auto self = weak.lock())
                self->end(by_server ? "closed by the server" : "connection reset", true, by_server);
        };
        connection_ = server_.connect(std::move(peer));
        handlers_.opened();
    }
    void send(net::wire::SharedBytes frame) override {
        if (connection_ && !ended_) connection_->send(std::string(*frame));
    }
    void close() override {
        if (connection_ && !ended_) connection_->close();
    }
    bool ended() const override { return ended_; }

    void drop() {
        if (connection_) connection_->drop();
    }
    void go_silent() { end("the network went away", true, false); }

private:
    void end(const std::string& reason, bool was_open, bool by_server) {
        if (ended_) return;
        ended_ = true;
        handlers_.closed(reason, was_open, by_server);
    }

    server::MemoryServer& server_;
    Handlers handlers_;
    bool reachable_;
    std::shared_ptr<server::MemoryConnection> connection_;
    bool ended_ = false;
};

class TestConnector final : public net::Connector {
public:
    explicit TestConnector(server::MemoryServer& server) : server_(server) {}
    std::shared_ptr<net::Link> make_link(net::Link::Handlers handlers) override {
        last_ = std::make_shared<TestLink>(server_, std::move(handlers), reachable);
        return last_;
    }
    TestLink& link() { return *last_; }
    bool reachable = true; // false: every new link fails at once

private:
    server::MemoryServer& server_;
    std::shared_ptr<TestLink> last_;
};

struct LinkedPeer {
    LinkedPeer(server::MemoryServer& server, const std::chrono::milliseconds& now)
        : connector(std::make_shared<TestConnector>(server)) {
        settings.server_url = "ws://in-process";
        settings.connector = connector;
        settings.clock = [&now] { return now; };
        rec.log_calls = true;
    }
    Recorder rec;
    std::shared_ptr<TestConnector> connector;
    net::Settings settings;
    net::Client client{rec};
    // Gone from the network: the connection drops and no new one can be made.
    void offline() {
        connector->reachable = false;
        connector->link().drop();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& c : rec.calls)
            n.push_back(c.name);
        return n;
    }
};

class InProcess : public ::testing::Test {
protected:
    explicit InProcess(server::Config config = memory_config()) : server_(config, 2) {}

    // Connected and in the lobby, or in room "t" when `room` (created by the first).
    LinkedPeer& peer(const std::string& nickname, bool room = true, bool reconnect = true) {
        peers_.push_back(std::make_unique<LinkedPeer>(server_, now_));
        auto& p = *peers_.back();
        p.settings.reconnect = reconnect;
        p.client.set_nickname(nickname);
        EXPECT_TRUE(p.client.connect(p.settings, "v1.7.3"));
        settle();
        if (room) {
            p.client.join_or_create_room("t", {4, true, true});
            settle();
            EXPECT_TRUE(p.client.in_room()) << nickname;
        }
        p.rec.take();
        return p;
    }
    // Server and clients in turn until nothing moves.
    void settle() {
        for (int i = 0; i < 10'000; ++i) {
            std::size_t moved = server_.run();
            for (auto& p : peers_)
                moved += p->client.pump();
            if (moved == 0 && server_.run() == 0) return;
        }
        ADD_FAILURE() << "the clients and the server never went quiet";
    }
    // The server's clock and the clients' together.
    void advance(std::chrono::milliseconds by) {
        now_ += by;
        server_.set_now(now_);
        settle();
    }
    // Forgets what every peer heard so far.
    void heard_all() {
        for (auto& p : peers_)
            p->rec.take();
    }
    static bool saw_left(const LinkedPeer& p, std::int32_t actor) {
        return p.rec.saw("left " + std::to_string(actor));
    }
    static const net::Player* player(const LinkedPeer& p, std::int32_t actor) {
        return p.client.player({actor});
    }

    std::chrono::milliseconds now_{0};
    server::MemoryServer server_;
    std::vector<std::unique_ptr<LinkedPeer>> peers_;
};

using Strings = std::vector<std::string>;

} // namespace nettest
