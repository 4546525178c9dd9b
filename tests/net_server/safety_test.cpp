// Clients that break the rules are cut off alone; the room beside them plays on.
#include "harness.hpp"

#include <algorithm>

namespace nettest {
namespace {

using net::ErrorCode;
namespace wire = net::wire;

class Safety : public NetTest {
protected:
    // Two players who keep calling each other, to show that they are not disturbed.
    void SetUp() override {
        NetTest::SetUp();
        a_ = &peer("anna");
        a_->client.create_room("beside", {4, true, true});
        // The room has to exist before ben asks for it by name, so anna's creation is settled
        // first.
        ASSERT_TRUE(settle());
        b_ = &peer("ben");
        b_->client.join_room("beside");
        ASSERT_TRUE(settle());
    }
    // Clears both records, then lets each player send one call to the others, so each must hear
    // exactly one: anna hears ben's and not her own. A count of 0 means a call was lost, 2 that
    // one was doubled or echoed.
    void expect_room_plays_on() {
        a_->rec.calls.clear();
        b_->rec.calls.clear();
        a_->client.rpc("PlayAnim", net::Target::Others, {1});
        b_->client.rpc("PlayAnim", net::Target::Others, {2});
        ASSERT_TRUE(settle());
        EXPECT_EQ(plays(*a_), 1);
        EXPECT_EQ(plays(*b_), 1);
        EXPECT_TRUE(a_->client.in_room() && b_->client.in_room());
    }
    // Counts by name, so that other calls reaching the room, such as the flooder's "Spam", do not
    // disturb the comparison with 1.
    static long plays(const Peer& p) {
        const auto names = p.call_names();
        return std::count(names.begin(), names.end(), "PlayAnim");
    }
    Peer* a_ = nullptr;
    Peer* b_ = nullptr;
};

// A call on view 0 without parameters, as plain bytes that a test can cut short or repeat.
std::string rpc_frame(const std::string& name) {
    return wire::encode(wire::ClientMessage{wire::Rpc{0, name, net::Target::Others, {}}});
}

// The hello is accepted first, so each error belongs to the frame under test. The oversized frame
// is 70 * 1024 = 71680 bytes and must be answered with TooLarge, not judged by its content.
TEST_F(Safety, BadFramesGetAnErrorAndTheConnectionCloses) {
    struct Case {
        const char* what;
        std::string frame;
        bool text = false;
        ErrorCode expected;
    };
    // Values out of bounds in a message that decodes are refused alone: see hardening_test.cpp.
    const std::vector<Case> cases = {
        {"not MessagePack", std::string("\xc1\xc1\xc1", 3), false, ErrorCode::Malformed},
        {"truncated", rpc_frame("PlayAnim").substr(0, 5), false, ErrorCode::Malformed},
        {"unknown kind", std::string("\x92\x7f\x01", 3), false, ErrorCode::UnknownKind},
        {"server kind from a client", wire::encode(wire::ServerMessage{wire::Welcome{}}), false,
         ErrorCode::UnknownKind},
        {"a map, not an array", std::string("\x81\x01\x01", 3), false, ErrorCode::Malformed},
        {"array announcing more than it holds", std::string("\xdd\xff\xff\xff\xff\x01", 6), false,
         ErrorCode::Malformed},
        {"a field of the wrong kind", std::string("\x92\x06\x01", 3), false,
         ErrorCode::Malformed},
        {"text frame", "hello", true, ErrorCode::Malformed},
        {"oversized", std::string(70 * 1024, '\x90'), false, ErrorCode::TooLarge},
    };
    // Each case needs a connection of its own, as the error ends the one before.
    for (const auto& c : cases) {
        RawPeer raw(port_);
        raw.hello();
        ASSERT_TRUE(raw.next()) << "welcome";
        if (c.text)
            raw.send_text(c.frame);
        else
            raw.send(c.frame);
        const auto error = raw.until_closed();
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code, c.expected) << c.what;
        EXPECT_TRUE(raw.closed()) << c.what;
    }
    expect_room_plays_on();
}

// JoinRandom is a well-formed client message, so the refusal can only come from its place before
// the hello.
TEST_F(Safety, AnythingBeforeHelloIsRefused) {
    RawPeer raw(port_);
    raw.send(wire::encode(wire::ClientMessage{wire::JoinRandom{}}));
    const auto error = raw.until_closed();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::HelloFirst);
}

TEST_F(Safety, AFloodingClientIsCutOffWhileTheRoomBesideItPlaysOn) {
    RawPeer raw(port_);
    raw.hello();
    raw.send(wire::encode(wire::ClientMessage{wire::JoinRoom{"beside"}}));
    // Nothing is read while sending; the error is looked for after the whole burst.
    for (int i = 0; i < 2000; ++i)
        raw.send(rpc_frame("Spam"));
    const auto error = raw.until_closed();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::RateLimited);
    // anna and ben make two; the count settles there once the flooder's place is gone.
    ASSERT_TRUE(settle_until([&] { return a_->client.players().size() == 2; }))
        << "the flooder left the room";
    EXPECT_LT(a_->rec.calls.size(), 2000u) << "cut off within its allowance";
    expect_room_plays_on();
}

// The parameters hold 60 * 2000 = 120000 characters, well above the 71680 bytes refused as a raw
// frame in the table.
TEST_F(Safety, OversizedCallFromARoomMemberLeavesTheOthersPlaying) {
    auto& c = peer("carl");
    c.client.join_room("beside");
    ASSERT_TRUE(settle());
    // Many parameters, each within bounds, that together break the frame limit.
    net::Params big(60, std::string(2000, 'x'));
    c.client.rpc("SetResultText", net::Target::All, big);
    ASSERT_TRUE(settle_until([&] { return !c.client.connected(); }));
    // The client must learn the reason, not just find its connection gone.
    EXPECT_TRUE(c.rec.saw("error"));
    EXPECT_EQ(c.rec.last_error, ErrorCode::TooLarge);
    EXPECT_TRUE(settle_until([&] { return a_->client.players().size() == 2; }))
        << "carl left the room";
    expect_room_plays_on();
}

class Capped : public NetTest {
protected:
    // Static, because it runs in the base class's initialiser, before this object's own part
    // exists.
    static server::Config capped() {
        auto c = quiet_config();
        // anna and ben fill both places, so the third connection is the first one over the cap.
        c.max_connections = 2;
        return c;
    }
    Capped() : NetTest(capped()) {}
};

TEST_F(Capped, ConnectionsBeyondTheCapAreRefused) {
    peer("anna");
    peer("ben");
    peers_.push_back(std::make_unique<Peer>());
    auto& third = *peers_.back();
    third.client.connect(settings(), "v1.7.3");
    ASSERT_TRUE(settle());
    EXPECT_FALSE(third.client.connected());
    EXPECT_EQ(third.rec.last_error, ErrorCode::ServerFull);
    // Refusing the third must not cost anna, the first peer, her place.
    EXPECT_TRUE(peers_[0]->client.connected());
}

class Heartbeat : public NetTest {
protected:
    static server::Config short_heartbeat() {
        auto c = quiet_config();
        // Short enough for the silent connection to be dropped well before the test's ten-second
        // deadline.
        c.heartbeat = std::chrono::milliseconds(300);
        return c;
    }
    Heartbeat() : NetTest(short_heartbeat()) {}
};

TEST_F(Heartbeat, ASilentConnectionIsDroppedAndAnAnsweringOneStays) {
    auto& a = peer("anna"); // its network thread answers the server's pings
    RawPeer raw(port_);     // never reads, so never answers
    raw.hello();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends as soon as one connection remains; the deadline keeps a server that never drops the
    // silent one from hanging the test.
    while (server_.connections() > 1 && std::chrono::steady_clock::now() < deadline)
        a.client.wait(std::chrono::milliseconds(20));
    EXPECT_EQ(server_.connections(), 1u);
    a.client.pump();
    EXPECT_TRUE(a.client.connected());
}

} // namespace
} // namespace nettest
