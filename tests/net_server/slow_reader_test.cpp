// A player who reads slower than the others send: what the socket does not take at once follows
// later, whole and in order, also when the server answers his pings meanwhile.
#include "harness.hpp"

namespace nettest {
namespace {

namespace wire = net::wire;

class SlowReader : public NetTest {
protected:
    static server::Config patient() {
        auto c = quiet_config();
        c.rate_per_second = 1e6; // the sender sends as fast as its socket lets it
        c.rate_burst = 1e6;
        c.max_queued_bytes = 256 * 1024 * 1024;
        return c;
    }
    SlowReader() : NetTest(patient()) {}

    static void join(RawPeer& raw, const char* nickname) {
        raw.hello("v1.7.3", nickname);
        raw.send(wire::encode(wire::ClientMessage{wire::JoinOrCreate{"slow", {4, true, true}}}));
        bool joined = false;
        for (int i = 0; i < 5 && !joined; ++i)
            if (auto m = raw.next()) joined = std::holds_alternative<wire::JoinedRoom>(*m);
        ASSERT_TRUE(joined) << nickname;
    }
};

TEST_F(SlowReader, GetsEveryCallWholeAndInOrderWithThePongsBetweenFrames) {
    RawPeer slow(port_);
    join(slow, "slow");
    RawPeer sender(port_);
    join(sender, "sender");

    // Far more than the sockets' buffers hold on the way, so that the server's writes to the
    // slow reader fall behind; he pings meanwhile, and the server's pongs wait their turn.
    constexpr int calls = 12000;
    const std::string payload(2000, 'x');
    for (int i = 0; i < calls; ++i) {
        sender.send(wire::encode(wire::ClientMessage{
            wire::Rpc{0, "Fill", net::Target::Others, {i, payload + std::to_string(i)}}}));
        if (i % 1000 == 0) slow.ping();
    }

    int next = 0;
    bool intact = true;
    while (next < calls) {
        auto m = slow.next();
        if (!m) break;
        const auto* call = std::get_if<wire::RpcEvent>(&*m);
        if (!call) continue;
        const auto* n = std::get_if<std::int32_t>(&call->params.at(0));
        const auto* text = std::get_if<std::string>(&call->params.at(1));
        intact = intact && n && text && *n == next && *text == payload + std::to_string(next);
        if (!intact) break;
        ++next;
    }
    EXPECT_TRUE(intact) << "call " << next << " came out of order or broken";
    EXPECT_EQ(next, calls) << "the connection ended early: " << slow.closed();
    EXPECT_GT(slow.pongs(), 0);
    EXPECT_FALSE(slow.closed());
}

TEST_F(SlowReader, ACleanCloseWhileCallsPourInIsALeaveNotALoss) {
    // A place is kept for a lost connection, not for one its client closed: a write that
    // meets the close on its way must not make the close look like a loss.
    auto& watcher = peer("watcher");
    watcher.client.join_or_create_room("slow", {4, true, true});
    ASSERT_TRUE(settle());
    RawPeer closer(port_);
    closer.send(wire::encode(wire::ClientMessage{wire::Hello{"v1.7.3", "closer", 2}}));
    closer.send(wire::encode(wire::ClientMessage{wire::JoinOrCreate{"slow", {4, true, true}}}));
    bool joined = false;
    for (int i = 0; i < 5 && !joined; ++i)
        if (auto m = closer.next()) joined = std::holds_alternative<wire::JoinedRoom>(*m);
    ASSERT_TRUE(joined);
    RawPeer sender(port_);
    join(sender, "sender");
    ASSERT_TRUE(settle_until([&] { return watcher.client.players().size() == 3; }));

    for (int i = 0; i < 4000; ++i) {
        sender.send(
            wire::encode(wire::ClientMessage{wire::Rpc{0, "Fill", net::Target::Others, {i}}}));
        if (i == 2000) closer.close();
    }
    ASSERT_TRUE(settle_until([&] { return watcher.client.players().size() == 2; }))
        << "the closer is still in the room";
    for (const auto& e : watcher.rec.events)
        EXPECT_EQ(e.rfind("inactive", 0), std::string::npos) << "the close was taken for a loss";
}

} // namespace
} // namespace nettest
