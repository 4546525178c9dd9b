// Matchmaking over real sockets: versions, random rooms, named rooms, closed rooms, the master.
#include "harness.hpp"

namespace nettest {
namespace {

using net::ErrorCode;

class Rooms : public NetTest {};

// No room exists when anna asks, so her random join fails and she creates one. Ben has her version
// and is put into it; carl has v1.7.2 and gets nothing, though the room is open and has two places
// left.
TEST_F(Rooms, TwoClientsMeetInARandomRoomAndAnotherVersionDoesNot) {
    auto& a = peer("anna");
    a.client.join_random_room();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(a.rec.saw("join random failed"));
    EXPECT_EQ(a.rec.last_error, ErrorCode::NoRoomFound);
    a.client.create_room("", {4, true, true});
    ASSERT_TRUE(settle());
    ASSERT_TRUE(a.client.in_room());
    EXPECT_FALSE(a.client.room().name.empty()) << "the server names an unnamed room";

    auto& b = peer("ben");
    b.client.join_random_room();
    auto& c = peer("carl", "v1.7.2");
    c.client.join_random_room();
    ASSERT_TRUE(settle());

    ASSERT_TRUE(b.client.in_room());
    EXPECT_EQ(b.client.room().name, a.client.room().name);
    ASSERT_EQ(a.client.players().size(), 2u);
    EXPECT_EQ(a.client.players()[1].nickname, "ben");
    EXPECT_FALSE(c.client.in_room());
    EXPECT_TRUE(c.rec.saw("join random failed"));
}

TEST_F(Rooms, UnnamedRoomsGetDistinctNames) {
    auto& a = peer("anna");
    auto& b = peer("ben");
    a.client.create_room("", {4, true, true});
    b.client.create_room("", {4, true, true});
    ASSERT_TRUE(settle());
    ASSERT_TRUE(a.client.in_room() && b.client.in_room());
    EXPECT_NE(a.client.room().name, b.client.room().name);
}

TEST_F(Rooms, NamedRoomHoldsAtMostFourAndIsFoundByItsNameOnly) {
    // At most 4 players, open, not visible: found by name but not by a random join.
    const net::RoomOptions priv{4, true, false};
    std::vector<Peer*> four;
    for (auto n : {"p1", "p2", "p3", "p4"}) {
        // The pointers stay good while more peers are added, since the fixture holds each Peer by
        // its own unique_ptr.
        four.push_back(&peer(n));
        four.back()->client.join_or_create_room("abcYES", priv);
        // Settled in each round, so the first creates the room and the others find it there.
        ASSERT_TRUE(settle());
    }
    for (auto* p : four) {
        ASSERT_TRUE(p->client.in_room());
        EXPECT_EQ(p->client.room().name, "abcYES");
        EXPECT_EQ(p->client.players().size(), 4u);
    }
    auto& fifth = peer("p5");
    // The name exists, so join-or-create does not make a second room; he gets RoomFull instead.
    fifth.client.join_or_create_room("abcYES", priv);
    auto& random = peer("p6");
    random.client.join_random_room();
    auto& other = peer("p7");
    other.client.join_or_create_room("abcNO", priv);
    ASSERT_TRUE(settle());

    EXPECT_FALSE(fifth.client.in_room());
    EXPECT_EQ(fifth.rec.last_error, ErrorCode::RoomFull);
    EXPECT_FALSE(random.client.in_room()) << "a room that is not visible is not joined at random";
    ASSERT_TRUE(other.client.in_room());
    EXPECT_EQ(other.client.players().size(), 1u) << "abcNO is another room than abcYES";
}

TEST_F(Rooms, ClosedRoomTakesNoOne) {
    auto& a = peer("anna");
    a.client.create_room("table", {4, true, true});
    ASSERT_TRUE(settle());
    a.client.close_room();
    // The others must not ask before the closing has reached the server.
    ASSERT_TRUE(settle());
    EXPECT_FALSE(a.client.room().options.open);

    auto& b = peer("ben");
    b.client.join_room("table");
    auto& c = peer("carl");
    c.client.join_random_room();
    auto& d = peer("dora");
    // A closed room still holds its name: this neither joins it nor creates another.
    d.client.join_or_create_room("table", {4, true, true});
    ASSERT_TRUE(settle());
    EXPECT_FALSE(b.client.in_room());
    EXPECT_EQ(b.rec.last_error, ErrorCode::RoomClosed);
    EXPECT_FALSE(c.client.in_room());
    EXPECT_FALSE(d.client.in_room());
    EXPECT_EQ(a.client.players().size(), 1u);
}

TEST_F(Rooms, MasterSwitchesToTheEarliestRemainingPlayer) {
    std::vector<Peer*> ps;
    for (auto n : {"p1", "p2", "p3", "p4"}) {
        ps.push_back(&peer(n));
        ps.back()->client.join_or_create_room("r", {4, true, true});
        ASSERT_TRUE(settle());
    }
    const auto actor = [&](int i) { return ps[i]->client.local_player(); };
    EXPECT_EQ(ps[3]->client.master(), actor(0)) << "the first player is the master";

    // A player who is not the master leaves: nothing switches.
    ps[1]->client.leave_room();
    ASSERT_TRUE(settle());
    EXPECT_EQ(ps[2]->client.master(), actor(0));

    ps[0]->client.leave_room();
    ASSERT_TRUE(settle());
    // p2 and p1 have left, so p3 is the earliest of the two remaining, and both must agree on it.
    for (int i : {2, 3}) {
        EXPECT_EQ(ps[i]->client.master(), actor(2)) << "p3 joined before p4";
        EXPECT_TRUE(ps[i]->rec.saw("master " + std::to_string(actor(2).actor)));
    }
    EXPECT_TRUE(ps[2]->client.is_master());
    EXPECT_TRUE(ps[0]->rec.saw("left room"));

    // A lost connection counts like leaving.
    ps[2]->client.disconnect();
    // The server has to see the connection end before p4 hears of it, so this waits for p4's list
    // to shrink to himself.
    ASSERT_TRUE(settle_until([&] { return ps[3]->client.players().size() == 1; }))
        << "p3's lost connection took him out of the room";
    EXPECT_TRUE(ps[3]->client.is_master());
    EXPECT_TRUE(ps[3]->rec.saw("master " + std::to_string(actor(3).actor)));
}

// Each client must hold the same list in the same order, the joiners as well as the creator, who
// was there before them.
TEST_F(Rooms, PlayerListKeepsJoinOrderAndNicknames) {
    auto& a = peer("anna");
    a.client.create_room("r", {4, true, true});
    ASSERT_TRUE(settle());
    auto& b = peer("ben");
    b.client.join_room("r");
    auto& c = peer("carl");
    c.client.join_room("r");
    ASSERT_TRUE(settle());
    for (auto* p : {&a, &b, &c}) {
        ASSERT_EQ(p->client.players().size(), 3u);
        EXPECT_EQ(p->client.players()[0].nickname, "anna");
        EXPECT_EQ(p->client.players()[1].nickname, "ben");
        EXPECT_EQ(p->client.players()[2].nickname, "carl");
    }
    EXPECT_TRUE(c.client.players()[2].is_local);
}

TEST_F(Rooms, DisconnectWhileInRoomReportsLeftRoomThenDisconnected) {
    auto& a = peer("anna");
    a.client.create_room("", {4, true, true});
    ASSERT_TRUE(settle());
    a.client.disconnect();
    ASSERT_TRUE(settle());
    // Asserted, for with fewer than two events the index size() - 2 below would wrap around.
    ASSERT_GE(a.rec.events.size(), 2u);
    EXPECT_EQ(a.rec.events[a.rec.events.size() - 2], "left room");
    EXPECT_EQ(a.rec.events.back(), "disconnected");
    // The server drops the room once it has seen the connection end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // rooms() is the server's own count and not a client's event, so it is polled about every 5
    // ms, for some 5 seconds at most.
    while (server_.rooms() > 0 && std::chrono::steady_clock::now() < deadline)
        a.client.wait(std::chrono::milliseconds(5));
    EXPECT_EQ(server_.rooms(), 0u);
}

TEST_F(Rooms, ConnectingToNoServerFails) {
    Recorder rec;
    net::Client client(rec);
    net::Settings s;
    s.server_url = "ws://127.0.0.1:1";
    // A well-formed address gives true although the connection cannot be made; the failure follows
    // as an event. The http address further down is refused by the call itself, with false.
    ASSERT_TRUE(client.connect(s, "v1.7.3"));
    ASSERT_TRUE(net::settle({&client}));
    ASSERT_EQ(rec.events.size(), 1u);
    // Only the start is compared, as the text after it may differ.
    EXPECT_TRUE(rec.events[0].starts_with("connection failed"));
    s.server_url = "http://x";
    EXPECT_FALSE(client.connect(s, "v1.7.3"));
}

} // namespace
} // namespace nettest
