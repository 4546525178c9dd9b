// A dropped player's place on the real server: the players whose network goes away reach it
// through a relay that the test cuts, which resets both sockets as a lost network does.
#include "harness.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace nettest {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using net::ErrorCode;
using ms = std::chrono::milliseconds;

// A TCP relay on a free port of 127.0.0.1 to the server. cut() resets every connection through
// it and refuses new ones (accepted and reset at once) until up().
class Relay {
public:
    // Port 0 lets the system pick a free one, which url() reads back. The first accept is pending
    // before the thread starts; without work run() would return at once and on_thread() would wait
    // for ever.
    explicit Relay(std::uint16_t to) : to_(to) {
        acceptor_.open(tcp::v4());
        acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
        acceptor_.listen();
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    // The closing is done on the relay's thread, where the sockets are used; the pending accept
    // then fails and is not renewed. The thread must be joined before the members it uses go.
    ~Relay() {
        on_thread([this] {
            boost::system::error_code ignored;
            acceptor_.close(ignored);
            reset_all();
        });
        io_.stop();
        thread_.join();
    }
    std::string url() const {
        return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
    }
    // Returns when the connections are reset. down_ is set on the same thread that accepts, so no
    // new connection slips through in between.
    void cut() {
        on_thread([this] {
            down_ = true;
            reset_all();
        });
    }
    void up() {
        on_thread([this] { down_ = false; });
    }

private:
    // a is the accepted side, b the side to the server, with a buffer for each direction. The
    // handlers share ownership of the pipe, so it outlives its removal from pipes_ while one is
    // still to run.
    struct Pipe {
        explicit Pipe(asio::io_context& io) : a(io), b(io) {}
        tcp::socket a, b;
        std::array<char, 16 * 1024> from_a{}, from_b{};
    };
    static void reset(tcp::socket& s) {
        boost::system::error_code ignored;
        // Lingering with a timeout of 0 makes close() send a reset instead of the orderly end of a
        // TCP stream, so both ends see a failure and not a goodbye.
        s.set_option(asio::socket_base::linger(true, 0), ignored);
        s.close(ignored);
    }
    void reset_all() {
        for (auto& p : pipes_) {
            reset(p->a);
            reset(p->b);
        }
        pipes_.clear();
    }
    // Runs f on the relay's thread and waits for it, so callers need no lock and the captures by
    // reference stay valid. Called from that thread itself it would wait for ever.
    void on_thread(std::function<void()> f) {
        std::promise<void> done;
        asio::post(io_, [&] {
            f();
            done.set_value();
        });
        done.get_future().wait();
    }
    void accept() {
        auto pipe = std::make_shared<Pipe>(io_);
        acceptor_.async_accept(pipe->a, [this, pipe](boost::system::error_code ec) {
            if (ec) return;
            if (down_) {
                reset(pipe->a);
            } else {
                pipes_.push_back(pipe);
                // Reading from a starts only once b is connected; what the client sends before
                // that waits in the socket's buffer.
                pipe->b.async_connect({asio::ip::make_address("127.0.0.1"), to_},
                                      [this, pipe](boost::system::error_code e) {
                                          if (e) return;
                                          relay(pipe, pipe->a, pipe->b, pipe->from_a);
                                          relay(pipe, pipe->b, pipe->a, pipe->from_b);
                                      });
            }
            // Renewed after each connection, also while down, since refusing means accepting and
            // resetting. It is also the work that keeps run() going.
            accept();
        });
    }
    // One direction of a pipe. The next read begins only after the write is done, so the buffer is
    // not overwritten while in use. from, to and buffer are references into the pipe, which the
    // captured shared pointer keeps alive.
    void relay(std::shared_ptr<Pipe> pipe, tcp::socket& from, tcp::socket& to,
               std::array<char, 16 * 1024>& buffer) {
        from.async_read_some(
            asio::buffer(buffer),
            [this, pipe, &from, &to, &buffer](boost::system::error_code ec, std::size_t n) {
                if (ec) {
                    boost::system::error_code ignored;
                    // Only this direction ends: the far side sees the end of the stream, while the
                    // other direction goes on until its own read ends.
                    to.shutdown(tcp::socket::shutdown_send, ignored);
                    return;
                }
                asio::async_write(
                    to, asio::buffer(buffer.data(), n),
                    [this, pipe, &from, &to, &buffer](boost::system::error_code e, std::size_t) {
                        if (!e) relay(pipe, from, to, buffer);
                    });
            });
    }

    std::uint16_t to_;
    asio::io_context io_;
    tcp::acceptor acceptor_{io_};
    std::vector<std::shared_ptr<Pipe>> pipes_;
    bool down_ = false; // the relay's thread's
    std::thread thread_;
};

class OverSockets : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        server_.set_now(ms(0)); // the grace is the test's to run out
        relay_ = std::make_unique<Relay>(port_);
    }
    void TearDown() override {
        // The relay goes last, so that it still carries the connections while the base class tears
        // down.
        NetTest::TearDown();
        relay_.reset();
    }
    // Through the relay; its retries wait on the test's clock.
    Peer& relayed(const std::string& nickname, bool reconnect = true) {
        peers_.push_back(std::make_unique<Peer>());
        auto& p = *peers_.back();
        auto s = settings();
        s.server_url = relay_->url();
        s.reconnect = reconnect;
        s.clock = [this] { return now_; };
        relayed_settings_ = s;
        p.client.set_nickname(nickname);
        EXPECT_TRUE(p.client.connect(s, "v1.7.3"));
        EXPECT_TRUE(settle());
        return p;
    }
    // The assertions end only this helper on failure; the calling test goes on.
    void join(Peer& p) {
        p.client.join_or_create_room("t", {4, true, true});
        ASSERT_TRUE(settle());
        ASSERT_TRUE(p.client.in_room());
    }
    static std::vector<std::string> heard(Peer& p) { return p.rec.take(); }
    // For events whose order is open, such as two resets that the server may see in either order.
    static std::set<std::string> heard_set(Peer& p) {
        const auto e = p.rec.take();
        return {e.begin(), e.end()};
    }

    std::unique_ptr<Relay> relay_;
    // The clients' clock. The server's is set apart from it by set_now(), so retries and the grace
    // can be moved independently.
    ms now_{0};
    net::Settings relayed_settings_;
};

using Strings = std::vector<std::string>;

TEST_F(OverSockets, TwoWhoseNetworkWentAwayAreInactiveThenBackWithTheCallsOfMeanwhile) {
    auto& anna = peer("anna");
    join(anna);
    auto& ben = relayed("ben");
    join(ben);
    auto& carl = relayed("carl");
    join(carl);
    for (auto* p : {&anna, &ben, &carl}) {
        p->rec.log_calls = true;
        p->rec.take();
    }

    relay_->cut();
    // Real sockets need real time: this waits until the server has seen both resets and told anna,
    // whatever the clocks of the test say.
    ASSERT_TRUE(settle_until([&] { return anna.rec.fresh() >= 2; }));
    EXPECT_EQ(heard_set(anna), (std::set<std::string>{"inactive 2", "inactive 3"}));
    EXPECT_EQ(anna.client.players().size(), 3u);
    EXPECT_EQ(heard(ben), Strings{"reconnecting"});
    EXPECT_EQ(heard(carl), Strings{"reconnecting"});

    anna.client.rpc("A1", net::Target::Others, {1});
    anna.client.rpc("A2", net::Target::OthersBuffered, {2});
    ben.client.rpc("B1", net::Target::Others, {3}); // sent once his place is back
    ASSERT_TRUE(settle());
    heard(anna);

    relay_->up();
    now_ += ms(500);
    // Ben's place and carl's may come back in either order. B1 reaches carl both ways: directly if
    // he is back first, or among the calls kept for him.
    ASSERT_TRUE(settle_until([&] {
        return ben.call_names().size() >= 2 && carl.call_names().size() >= 3 &&
               anna.rec.saw("active 2") && anna.rec.saw("active 3") && anna.rec.saw("rpc B1");
    }));
    for (auto* p : {&ben, &carl})
        EXPECT_TRUE(p->rec.saw("rejoined, missed 0"));
    EXPECT_EQ(ben.call_names(), (Strings{"A1", "A2"}));
    EXPECT_EQ(carl.call_names(), (Strings{"A1", "A2", "B1"}));
    const auto back = heard_set(anna);
    EXPECT_TRUE(back.count("active 2") && back.count("active 3") && back.count("rpc B1"));
    EXPECT_FALSE(anna.rec.saw("left 2") || anna.rec.saw("left 3"));
    for (auto* p : {&ben, &carl})
        EXPECT_TRUE(p->client.connected() && p->client.in_room());
}

TEST_F(OverSockets, TheMastersRoleMovesOnAtOnceAndAfterTheGraceHeHasLeftForGood) {
    auto& anna = relayed("anna");
    join(anna);
    auto& ben = peer("ben");
    join(ben);
    heard(anna);
    heard(ben);

    relay_->cut();
    ASSERT_TRUE(settle_until([&] { return ben.rec.fresh() >= 2; }));
    EXPECT_EQ(heard(ben), (Strings{"inactive 1", "master 2"}));
    EXPECT_TRUE(ben.client.is_master());

    // The loss came with the server's clock at 0, so the grace ends at 60'000 exactly.
    server_.set_now(ms(59'999));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(heard(ben).empty());
    server_.set_now(ms(60'000));
    ASSERT_TRUE(settle_until([&] { return ben.rec.fresh() > 0; }));
    EXPECT_EQ(heard(ben), Strings{"left 1"});

    relay_->up();
    // 500 ms on the client's clock bring its retry due, though the server is already at 60'000.
    now_ += ms(500);
    ASSERT_TRUE(settle_until([&] { return anna.rec.saw("disconnected"); }));
    EXPECT_EQ(heard(anna), (Strings{"reconnecting", "rejoin failed", "left room", "disconnected"}));
    EXPECT_EQ(anna.rec.last_error, ErrorCode::RejoinRefused);
}

TEST_F(OverSockets, AWrongTicketIsRefusedAndTheConnectionServesOn) {
    auto& anna = peer("anna");
    join(anna);
    auto& ben = relayed("ben", false);
    join(ben);
    relay_->cut();
    ASSERT_TRUE(settle_until([&] { return ben.rec.saw("disconnected"); }));
    auto ticket = *ben.client.rejoin_ticket();
    // Still a hex digit, so the token is well formed and merely wrong.
    ticket.token[0] = ticket.token[0] == '0' ? '1' : '0';
    relay_->up();
    heard(ben);
    ASSERT_TRUE(ben.client.rejoin(relayed_settings_, "v1.7.3", ticket));
    ASSERT_TRUE(settle());
    EXPECT_EQ(heard(ben), Strings{"rejoin failed"});
    EXPECT_EQ(ben.rec.last_error, ErrorCode::RejoinRefused);
    ASSERT_TRUE(ben.client.connected());
    ben.client.join_lobby();
    ASSERT_TRUE(settle());
    EXPECT_EQ(heard(ben), Strings{"joined lobby"});
    EXPECT_TRUE(settle_until([&] {
        const auto* b = anna.client.player({2});
        return b && b->inactive;
    })) << "the place still waits";
}

TEST_F(OverSockets, ACleanCloseGivesThePlaceUpAtOnce) {
    auto& anna = peer("anna");
    join(anna);
    auto& ben = relayed("ben");
    join(ben);
    heard(anna);
    ben.client.disconnect();
    ASSERT_TRUE(settle_until([&] { return anna.rec.fresh() > 0; }));
    EXPECT_EQ(heard(anna), Strings{"left 2"});
    EXPECT_FALSE(ben.rec.saw("reconnecting"));
}

TEST_F(OverSockets, ACallToOnePlayerWhoseNetworkWentAwayWaitsForHimAndNobodyElseGetsIt) {
    auto& anna = peer("anna");
    join(anna);
    auto& ben = relayed("ben");
    join(ben);
    auto& carl = peer("carl");
    join(carl);
    for (auto* p : {&anna, &ben, &carl}) {
        p->rec.log_calls = true;
        p->rec.take();
    }
    relay_->cut();
    ASSERT_TRUE(settle_until([&] { return anna.rec.fresh() >= 1 && carl.rec.fresh() >= 1; }));
    EXPECT_EQ(heard(anna), Strings{"inactive 2"});
    EXPECT_EQ(heard(carl), Strings{"inactive 2"});

    anna.client.rpc("A1", net::Target::Others);
    // Made between two calls to everyone else, so that its place in the order is checked as well
    // as who gets it.
    EXPECT_TRUE(anna.client.rpc_to("ToBen", {2}));
    anna.client.rpc("A2", net::Target::Others);
    ASSERT_TRUE(settle());
    EXPECT_EQ(heard(carl), (Strings{"rpc A1", "rpc A2"}));

    relay_->up();
    now_ += ms(500);
    ASSERT_TRUE(settle_until([&] { return ben.call_names().size() >= 3; }));
    EXPECT_EQ(ben.call_names(), (Strings{"A1", "ToBen", "A2"}));
    // WholeTable must be made after his return, or it would be one of the calls kept for him
    // rather than one sent directly.
    ASSERT_TRUE(settle_until([&] { return anna.rec.saw("active 2"); }));
    // The master hands the player who is back the whole table, and him alone.
    EXPECT_TRUE(anna.client.rpc_to("WholeTable", {2}));
    ASSERT_TRUE(settle_until([&] { return ben.call_names().size() >= 4; }));
    EXPECT_EQ(ben.call_names().back(), "WholeTable");
    // Gives a stray copy time to reach carl before his calls are compared.
    ASSERT_TRUE(settle());
    EXPECT_EQ(carl.call_names(), (Strings{"A1", "A2"}));
    EXPECT_TRUE(anna.rec.calls.empty());
}

} // namespace
} // namespace nettest
