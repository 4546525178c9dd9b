/*
 * Drives real clients and a bare WebSocket against a server started for each test on loopback. A
 * test acts on a client, calls settle() so that the traffic comes to rest, then reads what that
 * client's recorder holds. The fixture's SetUp() must run before a peer is made, since it sets the
 * port that settings() puts in the URL. RawPeer goes around the client library: its context runs
 * only inside next(), so messages arrive only while a test reads.
 */
#include "harness.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <deque>
#include <thread>

namespace nettest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

bool Recorder::saw(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
}

// Events stay in the list and only the mark moves, so saw() still finds older ones. With five
// events and a mark of 3, this returns the last two and moves the mark to 5.
std::vector<std::string> Recorder::take() {
    std::vector<std::string> fresh(events.begin() + static_cast<std::ptrdiff_t>(taken),
                                   events.end());
    taken = events.size();
    return fresh;
}

std::vector<std::string> Peer::call_names() const {
    std::vector<std::string> names;
    for (const auto& c : rec.calls)
        names.push_back(c.name);
    return names;
}

server::Config quiet_config() {
    server::Config c;
    c.address = "127.0.0.1";
    c.port = 0;
    c.threads = 3;
    c.log_level = server::LogLevel::Off;
    c.handshake_timeout = std::chrono::milliseconds(2000);
    // A test machine busy with other builds is no overload to turn players away for; the tests
    // of shedding set their own limit and lag.
    c.shed_lag = std::chrono::milliseconds(0);
    c.shed_busy = 0;
    return c;
}

void NetTest::TearDown() {
    // The disconnects settle while the server still runs, and it stops only once the peers are
    // gone. The result of settle() is ignored, so a client that stays restless does not fail the
    // test here.
    for (auto& p : peers_)
        p->client.disconnect();
    settle(std::chrono::seconds(5));
    peers_.clear();
    server_.stop();
}

net::Settings NetTest::settings() const {
    net::Settings s;
    s.server_url = "ws://127.0.0.1:" + std::to_string(port_);
    return s;
}

std::vector<net::Client*> NetTest::clients() {
    std::vector<net::Client*> all;
    for (auto& p : peers_)
        all.push_back(&p->client);
    return all;
}

bool NetTest::settle(std::chrono::milliseconds limit) {
    return net::settle(clients(), limit);
}

bool NetTest::settle_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The floor of 1 ms gives one last look when the deadline has just passed; `done` counts
        // only after a settle that succeeded.
        const bool settled = settle(std::max(left, std::chrono::milliseconds(1)));
        if (settled && done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Settling can succeed at once, so the pause keeps this loop from spinning while the
        // server finishes its own work.
        if (settled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Peer& NetTest::peer(const std::string& nickname, const std::string& version) {
    // Held by pointer, so the returned reference stays valid when later peers make the vector
    // grow.
    peers_.push_back(std::make_unique<Peer>());
    auto& p = *peers_.back();
    p.client.set_nickname(nickname);
    EXPECT_TRUE(p.client.connect(settings(), version));
    EXPECT_TRUE(settle());
    EXPECT_TRUE(p.client.connected()) << nickname << " did not connect";
    p.client.join_lobby();
    EXPECT_TRUE(settle());
    return p;
}

struct RawPeer::Impl {
    // Declared before the stream built on it, so that it is destroyed after it.
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    std::deque<net::wire::ServerMessage> pending; // the rest of a frame of several messages
    int pongs = 0;
};

RawPeer::RawPeer(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    beast::get_lowest_layer(impl_->ws).connect(ep);
    impl_->ws.handshake("127.0.0.1", "/");
    impl_->ws.binary(true);
    impl_->ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::pong) ++impl_->pongs;
    });
}

RawPeer::~RawPeer() = default;

void RawPeer::send(const std::string& frame) {
    beast::error_code ec;
    impl_->ws.binary(true);
    impl_->ws.write(asio::buffer(frame), ec);
}

void RawPeer::send_text(const std::string& frame) {
    beast::error_code ec;
    impl_->ws.text(true);
    impl_->ws.write(asio::buffer(frame), ec);
    impl_->ws.binary(true);
}

void RawPeer::ping() {
    beast::error_code ec;
    impl_->ws.ping({}, ec);
}

// Blocks until the closing handshake ends, discarding messages that arrive meanwhile. Messages
// already queued in `pending` can still be had from next().
void RawPeer::close() {
    beast::error_code ec;
    impl_->ws.close(websocket::close_code::normal, ec);
    closed_ = true;
}

int RawPeer::pongs() const {
    return impl_->pongs;
}

void RawPeer::hello(const std::string& version, const std::string& nickname) {
    send(net::wire::encode(net::wire::ClientMessage{net::wire::Hello{version, nickname}}));
}

std::optional<net::wire::ServerMessage> RawPeer::next(std::chrono::milliseconds timeout) {
    if (!impl_->pending.empty()) {
        auto m = std::move(impl_->pending.front());
        impl_->pending.pop_front();
        return m;
    }
    if (closed_) return std::nullopt;
    std::optional<net::wire::ServerMessage> got;
    bool done = false;
    // The handler writes to this call's locals, so it must have run before next() returns.
    impl_->ws.async_read(impl_->buffer, [&](beast::error_code ec, std::size_t) {
        done = true;
        if (ec) {
            closed_ = true;
            return;
        }
        auto data = impl_->buffer.cdata();
        auto all = net::wire::decode_server_frame(
            std::string_view(static_cast<const char*>(data.data()), data.size()));
        impl_->buffer.clear();
        got = std::move(all.front());
        for (std::size_t i = 1; i < all.size(); ++i)
            impl_->pending.push_back(std::move(all[i]));
    });
    // A context that ran out of work stays stopped; without the restart the next run would return
    // at once.
    impl_->io.restart();
    impl_->io.run_for(timeout);
    if (!done) {
        // Time is up: give up on this connection.
        beast::get_lowest_layer(impl_->ws).close();
        // Closing the socket cancels the read, and this run delivers the cancellation while `got`
        // and `done` still exist. A timeout is therefore final for the connection.
        impl_->io.restart();
        impl_->io.run();
        closed_ = true;
    }
    return got;
}

// Other messages are dropped and the last error wins. Since next() empties its queue before
// reading again, an error at the tail of a combined frame is seen before the close that follows
// it.
std::optional<net::wire::Error> RawPeer::until_closed(std::chrono::milliseconds timeout) {
    std::optional<net::wire::Error> error;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_ && std::chrono::steady_clock::now() < deadline) {
        auto m = next(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        if (m)
            if (auto* e = std::get_if<net::wire::Error>(&*m)) error = *e;
    }
    return error;
}

} // namespace nettest
