// Rooms shared by several real nodes through a real Redis: matchmaking across the nodes, the
// redirect the client follows, a node's death, Redis's, and names and seats owned once.

#include "cluster.hpp"

#include "net/link_asio.hpp"
#include "net/wire.hpp"
#include "server/redis_link.hpp"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace nodetest {
namespace {

using net::ErrorCode;
namespace wire = net::wire;
using namespace std::chrono_literals;

// Four seats, and listed for joins at random: the named-room test hides its room by passing false
// as the third field.
constexpr net::RoomOptions open4{4, true, true};

// Counts peers, not events, so a peer that saw the event twice counts once. An event from an
// earlier phase still counts until the peer's list is cleared.
int count(const std::vector<Peer*>& peers, const std::string& event) {
    return static_cast<int>(
        std::count_if(peers.begin(), peers.end(), [&](Peer* p) { return p->saw(event); }));
}

TEST(Nodes, JoinRandomFindsARoomOfAnotherNodeAndTheClientFollowsItThere) {
    Cluster c(3);
    auto& anna = c.peer(0, "Anna");
    anna.client.create_room({}, open4);
    ASSERT_TRUE(c.settle());
    ASSERT_TRUE(anna.client.in_room());
    auto& ben = c.peer(1, "Ben");
    // Ben is connected to node 1, which holds no room, so the only match is Anna's on node 0 and
    // the join has to cross nodes.
    ben.client.join_random_room();
    ASSERT_TRUE(c.settle());
    // The app saw one connection and one join, nothing of the redirect.
    EXPECT_EQ(ben.events, (std::vector<std::string>{"connected", "joined room"}));
    EXPECT_TRUE(ben.client.connected());
    EXPECT_EQ(ben.client.room().name, anna.client.room().name);
    EXPECT_EQ(ben.client.players().size(), 2u);
    // An assertion that stops the test, because the next line dereferences the ticket.
    ASSERT_TRUE(ben.client.rejoin_ticket());
    EXPECT_EQ(ben.client.rejoin_ticket()->server_url, c.url(0)); // the owner's, for a rejoin
    EXPECT_TRUE(anna.saw("entered"));
    // Equal room names alone would not prove that both sit in the same room. A call from Ben that
    // arrives at Anna does.
    ben.client.rpc("hello", net::Target::Others);
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(anna.calls, (std::vector<std::string>{"hello"}));
    // Another version's lobby is another: nothing to join there, on any node.
    auto& cleo = c.peer(2, "Cleo", "v2");
    cleo.client.join_random_room();
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(cleo.last(), "join random failed");
    EXPECT_EQ(cleo.code, ErrorCode::NoRoomFound);
}

TEST(Nodes, ARejoinAskedOfAnotherNodeIsSentToTheRoomsOwner) {
    Cluster c(2);
    auto& anna = c.peer(0, "Anna");
    anna.client.create_room("kept", open4);
    ASSERT_TRUE(c.settle());
    auto& ben = c.peer(0, "Ben");
    ben.client.join_room("kept");
    ASSERT_TRUE(c.settle());
    ASSERT_TRUE(ben.client.rejoin_ticket());
    auto ticket = *ben.client.rejoin_ticket();
    // The same player, on another device that knows only the first node of the list.
    auto& again = c.peer(1, "unused");
    // The helper has already connected this peer as a player of its own. That connection is
    // dropped first, so that the rejoin opens a new one under Ben's ticket.
    again.client.disconnect();
    ASSERT_TRUE(c.settle());
    net::Settings s;
    // The settings name node 1 while the room lives on node 0, so the place can only be taken back
    // by way of the owner.
    s.server_url = c.url(1);
    ASSERT_TRUE(again.client.rejoin(s, "v1", ticket));
    // Two clients learn of the change separately, in no fixed order, so the wait needs both events
    // before anything is checked.
    ASSERT_TRUE(c.until([&] { return again.saw("rejoined") && ben.saw("disconnected"); }));
    EXPECT_TRUE(again.client.in_room());
    // Still Anna and one other: the rejoin takes over Ben's place instead of adding a third
    // player. Ben's old connection is closed with PlaceTaken.
    EXPECT_EQ(again.client.players().size(), 2u);
    ASSERT_TRUE(again.client.rejoin_ticket());
    EXPECT_EQ(again.client.rejoin_ticket()->server_url, c.url(0));
    EXPECT_EQ(ben.code, ErrorCode::PlaceTaken);
}

TEST(Nodes, ANamedRoomIsFoundByItsNameFromEveryNodeAndTakesNoMoreThanItsSeats) {
    Cluster c(3);
    auto& owner = c.peer(0, "Owner");
    owner.client.create_room("secret", {3, true, false}); // private: found by its name only
    ASSERT_TRUE(c.settle());
    ASSERT_TRUE(owner.client.in_room());
    struct Case {
        int node;
        const char* request;
        const char* event;
        ErrorCode code;
    };
    // The order of the rows matters, since they all work on one room of three seats. The owner
    // holds the first, the join from node 1 takes the second and the join or create from node 2
    // the third, so the next join finds it full. The refused rows before that use up no seat.
    const Case cases[] = {
        {1, "random", "join random failed", ErrorCode::NoRoomFound},
        {1, "join", "joined room", ErrorCode::None},
        {2, "create", "create failed", ErrorCode::NameTaken},
        {2, "join or create", "joined room", ErrorCode::None},
        {1, "join", "join failed", ErrorCode::RoomFull},
        {2, "join other", "join failed", ErrorCode::RoomNotFound},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.request) + " from node " + std::to_string(k.node));
        // The peer belongs to the cluster and stays connected after its row is done, so a seat won
        // here remains taken for the rows that follow.
        auto& p = c.peer(k.node, "P");
        const std::string request = k.request;
        if (request == "random") p.client.join_random_room();
        if (request == "join") p.client.join_room("secret");
        if (request == "create") p.client.create_room("secret", open4);
        // The options ask for four seats, but the room exists and keeps its three. The RoomFull of
        // the next row depends on that.
        if (request == "join or create") p.client.join_or_create_room("secret", open4);
        // Differs from the room's name only in its capital letter, which shows that names are
        // compared by case.
        if (request == "join other") p.client.join_room("Secret");
        ASSERT_TRUE(c.settle());
        EXPECT_EQ(p.last(), k.event);
        if (k.code != ErrorCode::None) {
            EXPECT_EQ(p.code, k.code);
        } else {
            EXPECT_EQ(p.client.room().name, "secret");
        }
        // Checked after refusals as well as successes: a failed request must not cost the player
        // the connection.
        EXPECT_TRUE(p.client.connected());
    }
    EXPECT_EQ(owner.client.players().size(), 3u);
}

TEST(Nodes, AClosedRoomOfAnotherNodeTakesNobody) {
    Cluster c(2);
    auto& owner = c.peer(0, "Owner");
    owner.client.create_room("shut", open4);
    ASSERT_TRUE(c.settle());
    // The room is closed only once it exists, and the close is settled before Late asks. Otherwise
    // the join could overtake it.
    owner.client.close_room();
    ASSERT_TRUE(c.settle());
    auto& late = c.peer(1, "Late");
    late.client.join_room("shut");
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(late.last(), "join failed");
    EXPECT_EQ(late.code, ErrorCode::RoomClosed);
    // The closed room is the only one in the cluster, so a join at random has nothing left to
    // offer.
    late.client.join_random_room();
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(late.last(), "join random failed");
}

// A client of the second level, which cannot follow a redirect, as it greets and asks.
std::vector<wire::ServerMessage> ask_as_second_level(const std::string& url,
                                                     wire::ClientMessage request) {
    // The exchange runs on an io_context of its own and on this thread, so the handlers can write
    // to the locals by reference without a lock.
    boost::asio::io_context io;
    std::vector<wire::ServerMessage> got;
    // Declared empty ahead of the handlers because they capture it by reference. It is assigned
    // before the link is opened, and so before a handler can use it.
    std::shared_ptr<net::Link> link;
    net::Link::Handlers h;
    h.opened = [&] {
        // The 2 in the greeting is the level the client claims, and it decides how the node
        // answers a room held elsewhere. The request follows at once, without waiting for the
        // welcome.
        link->send(std::make_shared<const wire::Bytes>(
            wire::encode(wire::ClientMessage{wire::Hello{"v1", "Old", 2}})));
        link->send(std::make_shared<const wire::Bytes>(wire::encode(request)));
    };
    // One frame may carry several messages, so all are collected first and the last one decides
    // whether the answer has come.
    h.message = [&](std::string_view frame) {
        for (auto& m : wire::decode_server_frame(frame))
            got.push_back(std::move(m));
        // Either kind ends the exchange. A redirect is accepted here too, so that a node wrongly
        // sending one shows up in the result at once and not as a timeout.
        if (std::holds_alternative<wire::OpFailed>(got.back()) ||
            std::holds_alternative<wire::Redirect>(got.back()))
            link->close();
    };
    h.closed = [](const std::string&, bool, bool) {};
    link = net::create_asio_link(io.get_executor(), nullptr, {}, std::move(h));
    link->open(*net::parse_endpoint(url));
    // Returns as soon as the closed link leaves no work behind. The five seconds are only the
    // limit for an answer that does not come.
    io.run_for(5s);
    return got;
}

TEST(Nodes, AClientThatCannotFollowARedirectGetsAClearErrorInstead) {
    Cluster c(2);
    auto& owner = c.peer(0, "Owner");
    owner.client.create_room("there", open4);
    ASSERT_TRUE(c.settle());
    const auto got = ask_as_second_level(c.url(1), wire::JoinRoom{"there"});
    // Exactly the welcome and the refusal. The count is asserted first because both are then read
    // by index.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<wire::Welcome>(got[0]).level, 2);
    const auto& f = std::get<wire::OpFailed>(got[1]);
    EXPECT_EQ(f.op, wire::Kind::JoinRoom);
    EXPECT_EQ(f.code, ErrorCode::RoomElsewhere);
    // The refusal names the owner's address in its text, so a player whose client cannot follow by
    // itself is still told where the room is.
    EXPECT_NE(f.text.find(c.url(0)), std::string::npos) << f.text;
}

TEST(Nodes, ARedirectToANodeOutOfReachFailsTheJoinAndLeavesTheClientConnected) {
    Cluster c(2);
    // A claim of a node that is not there, as a node that has just died leaves it.
    server::RedisLink redis({"127.0.0.1", c.redis_port()}, 1s);
    const auto nowhere = "ws://127.0.0.1:" + std::to_string(free_port());
    // The key ends in the version and the room name, so a join of "ghost" under v1 finds it. The
    // second line of the value is the address the client is sent to, where nothing listens. The
    // claim lasts 60000 ms, so it does not expire during the join.
    ASSERT_TRUE(
        redis.run({"SET", "mirvalo:room:2:v1:ghost", "gone\n" + nowhere + "\n1", "PX", "60000"}));
    auto& p = c.peer(1, "P");
    p.client.join_room("ghost");
    ASSERT_TRUE(c.settle());
    // The whole list is compared, so a "disconnected" or a second "connected" from the failed
    // detour would show.
    EXPECT_EQ(p.events, (std::vector<std::string>{"connected", "join failed"}));
    EXPECT_EQ(p.code, ErrorCode::RoomElsewhere);
    ASSERT_TRUE(p.client.connected());
    // Back on the node it came from, which the next request reaches.
    p.client.create_room("here", open4);
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(p.last(), "joined room");
    ASSERT_TRUE(p.client.rejoin_ticket());
    EXPECT_EQ(p.client.rejoin_ticket()->server_url, c.url(1));
}

TEST(Nodes, ANodeIdOfALiveNodeIsRefusedAndADeadNodesIsTakenOnceItsKeyExpires) {
    Cluster c(2);
    // Runs one more node under an id that a node of this cluster already holds. It has to exit by
    // itself, which gives a status and a log to check.
    const auto [status, log] = c.run_node("node-1");
    EXPECT_EQ(status, 2);
    EXPECT_NE(log.find("node id \"node-1\" is in use by another node"), std::string::npos) << log;
    // Killed and started again at once, a node waits for its last run's key to expire.
    c.kill_node(1);
    c.restart_node(1);
    auto& p = c.peer(1, "P");
    // Creating a room and having it found from node 0 shows that the restarted node is back in the
    // directory and not merely accepting connections.
    p.client.create_room("after", open4);
    ASSERT_TRUE(c.settle());
    auto& q = c.peer(0, "Q");
    q.client.join_room("after");
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(q.last(), "joined room");
    EXPECT_EQ(q.client.players().size(), 2u);
}

TEST(Nodes, ADeadOwnersRoomsLeaveTheDirectoryAndNoOtherNodeIsTouched) {
    Cluster c(3);
    auto& a = c.peer(0, "A");
    a.client.create_room("doomed", open4);
    ASSERT_TRUE(c.settle());
    auto& b = c.peer(1, "B");
    // B asks node 1 but ends up connected to node 0, the owner of "doomed". The kill therefore
    // hits B as well as A, while S and T both depend on node 1 only.
    b.client.join_room("doomed");
    auto& s = c.peer(1, "S");
    s.client.create_room("safe", open4);
    ASSERT_TRUE(c.settle());
    auto& t = c.peer(2, "T");
    t.client.join_room("safe");
    ASSERT_TRUE(c.settle());
    ASSERT_EQ(b.client.room().name, "doomed");
    ASSERT_EQ(t.client.room().name, "safe");

    c.kill_node(0);
    // Its players lose the connection, try to take their places back, and are told they cannot.
    ASSERT_TRUE(c.until([&] { return a.saw("disconnected") && b.saw("disconnected"); }));
    // Both go through the same steps, whether they first connected to the dead node or were
    // redirected to it.
    for (auto* p : {&a, &b}) {
        EXPECT_TRUE(p->saw("reconnecting"));
        EXPECT_TRUE(p->saw("rejoin failed"));
        EXPECT_TRUE(p->saw("left room"));
    }
    // Its room leaves the directory: asked by name, it is not found any more, and a join at
    // random goes to the room still alive.
    auto& e = c.peer(2, "E");
    // Polls because the dead node's entry does not vanish at once. Each pass waits for the last
    // request to finish, stops on RoomNotFound, and otherwise asks again, so a different error
    // while the entry still stands only leads to another try.
    ASSERT_TRUE(c.until([&] {
        if (e.client.busy()) return false;
        if (e.last() == "join failed" && e.code == ErrorCode::RoomNotFound) return true;
        e.client.join_room("doomed");
        return false;
    }));
    EXPECT_TRUE(e.client.connected());
    e.client.join_random_room();
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(e.last(), "joined room");
    EXPECT_EQ(e.client.room().name, "safe");
    // The room of another node plays on.
    t.client.rpc("still here", net::Target::Others);
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(s.calls, (std::vector<std::string>{"still here"}));
    // S is on the node that lived on, so its connection must have gone through the death of node 0
    // unnoticed.
    EXPECT_FALSE(s.saw("reconnecting"));
}

TEST(Nodes, ANameAndALastSeatAreTakenOnceWhenManyAskAtOnceOnSeveralNodes) {
    Cluster c(3);
    std::vector<Peer*> crowd;
    // The remainder spreads the nine players evenly, three to a node.
    for (int i = 0; i < 9; ++i)
        crowd.push_back(&c.peer(i % 3, "P" + std::to_string(i)));
    // One name created on every node at once: one room.
    for (auto* p : crowd)
        p->client.create_room("one", open4);
    // Nothing is settled between the nine requests above, so they are under way together and
    // compete for the name.
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(count(crowd, "joined room"), 1);
    EXPECT_EQ(count(crowd, "create failed"), 8);
    for (auto* p : crowd)
        if (p->saw("create failed")) {
            EXPECT_EQ(p->code, ErrorCode::NameTaken);
        }

    // One name joined or created on every node at once: one room, all in it.
    for (auto* p : crowd)
        if (p->client.in_room()) p->client.leave_room();
    ASSERT_TRUE(c.settle());
    // The winner of the first round still has its "joined room" listed. Without the clearing, the
    // count of nine below could be reached with one join missing. Sixteen seats leave room for
    // everybody, so no join fails for lack of a place.
    for (auto* p : crowd) {
        p->events.clear();
        p->client.join_or_create_room("all", {16, true, true});
    }
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(count(crowd, "joined room"), 9);
    for (auto* p : crowd) {
        EXPECT_EQ(p->client.room().name, "all");
        EXPECT_EQ(p->client.players().size(), 9u);
    }

    // One last seat asked for by name and at random from every node at once: one player.
    for (const bool random : {false, true}) {
        SCOPED_TRACE(random ? "at random" : "by name");
        // A fresh cluster for each pass, so the join at random has this one room to find and no
        // seat left over from the phases above.
        Cluster d(3);
        auto& owner = d.peer(0, "Owner");
        const std::string name = random ? "" : "last";
        // Two seats with the owner in one of them leave exactly one to compete for.
        owner.client.create_room(name, {2, true, true});
        ASSERT_TRUE(d.settle());
        std::vector<Peer*> joiners;
        // Gives nodes 1 and 2 four joiners each and the owner's node 0 none, so every request
        // comes from a node that does not hold the room.
        for (int i = 0; i < 8; ++i)
            joiners.push_back(&d.peer(1 + i % 2, "J" + std::to_string(i)));
        for (auto* p : joiners) {
            if (random)
                p->client.join_random_room();
            else
                p->client.join_room("last");
        }
        ASSERT_TRUE(d.settle());
        EXPECT_EQ(count(joiners, "joined room"), 1);
        EXPECT_EQ(count(joiners, random ? "join random failed" : "join failed"), 7);
        EXPECT_EQ(owner.client.players().size(), 2u);
        for (auto* p : joiners)
            if (!p->saw("joined room")) {
                // The same lost race is told in two ways: by name the room is known to be full, at
                // random there is simply no room to offer.
                EXPECT_EQ(p->code, random ? ErrorCode::NoRoomFound : ErrorCode::RoomFull);
            }
    }
}

TEST(Nodes, RoomsPlayOnWhileRedisIsDownAndMatchmakingComesBackWithIt) {
    Cluster c(3);
    auto& a = c.peer(0, "A");
    a.client.create_room("live", open4);
    ASSERT_TRUE(c.settle());
    auto& b = c.peer(1, "B");
    b.client.join_room("live");
    ASSERT_TRUE(c.settle());
    ASSERT_TRUE(b.client.in_room());

    c.kill_redis();
    // The calls are sent after Redis is gone. B was redirected to node 0 when it joined, so both
    // players talk to the room's owner directly and all twenty calls arrive each way.
    for (int i = 0; i < 20; ++i) {
        a.client.rpc("a", net::Target::Others);
        b.client.rpc("b", net::Target::Others);
    }
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(a.calls.size(), 20u);
    EXPECT_EQ(b.calls.size(), 20u);
    // New matchmaking is refused with a reason the player can be told.
    auto& n = c.peer(2, "N");
    n.client.create_room("new", open4);
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(n.last(), "create failed");
    EXPECT_EQ(n.code, ErrorCode::DirectoryDown);
    n.client.join_random_room();
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(n.last(), "join random failed");
    EXPECT_EQ(n.code, ErrorCode::DirectoryDown);
    // The owner's own rooms need no directory.
    auto& local = c.peer(0, "L");
    // Asked of node 0, which holds "live" itself. Node 2 had to refuse the requests above because
    // it depends on the directory.
    local.client.join_room("live");
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(local.last(), "joined room");

    c.start_redis(); // empty: the nodes write their rooms again
    auto& m = c.peer(2, "M");
    // The join is repeated until node 0 has written "live" back. A, B and L hold three of the four
    // seats, so M gets the last one.
    ASSERT_TRUE(c.until([&] {
        if (m.client.busy()) return false;
        if (m.last() == "joined room") return true;
        m.client.join_room("live");
        return false;
    }));
    EXPECT_EQ(m.client.room().name, "live");
    // The same name that was refused during the outage: the failed attempt has not left it taken.
    n.client.create_room("new", open4);
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(n.last(), "joined room");
    a.client.rpc("after", net::Target::Others);
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(b.calls.back(), "after");
    EXPECT_EQ(m.calls.back(), "after");
    EXPECT_FALSE(a.saw("reconnecting"));
    EXPECT_FALSE(b.saw("reconnecting"));
}

} // namespace
} // namespace nodetest

namespace nodetest {
namespace {

TEST(RedirectWire, TheRedirectIsAThirdLevelMessageThatEarlierKindsDoNotChangeFor) {
    // The length is four leading bytes plus the eight characters of the address. The last escape
    // ends at the "w", which is not a hex digit.
    const std::string bytes("\x93\x53\x06\xa8ws://h:1", 12);
    EXPECT_EQ(wire::encode(wire::ServerMessage{wire::Redirect{wire::Kind::JoinRoom, "ws://h:1"}}),
              bytes);
    // Read back amid messages of the earlier levels, which keep their bytes.
    const auto messages = wire::decode_server_frame(std::string("\x92\x4e\x07", 3) + bytes +
                                                    std::string("\x92\x52\x04", 3));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(std::get<wire::Pong>(messages[0]).token, 7);
    const auto& r = std::get<wire::Redirect>(messages[1]);
    EXPECT_EQ(r.op, wire::Kind::JoinRoom);
    EXPECT_EQ(r.url, "ws://h:1");
    EXPECT_EQ(std::get<wire::PlayerActive>(messages[2]).actor, 4);
    EXPECT_EQ(wire::protocol_level, 3);
    // Pins the numeric values, so that a new code inserted ahead of these two fails here instead
    // of silently shifting them.
    EXPECT_EQ(static_cast<int>(ErrorCode::DirectoryDown), 19);
    EXPECT_EQ(static_cast<int>(ErrorCode::RoomElsewhere), 20);
    // An address longer than any node advertises is refused.
    EXPECT_THROW(wire::decode_server(wire::encode(wire::ServerMessage{
                     wire::Redirect{wire::Kind::JoinRoom, std::string(300, 'a')}})),
                 wire::ProtocolError);
}

} // namespace
} // namespace nodetest

namespace nodetest {
namespace {

TEST(RedisAddress, OnlyRedisUrlsWithAHostAndAPortInRangeAreTaken) {
    struct Case {
        const char* url;
        const char* host; // nullptr: refused
        std::uint16_t port;
    };
    // A missing port becomes 6379 and a lone slash at the end is allowed, but a path after it is
    // not. Ports must lie between 1 and 65535, so 0 and 65536 are refused, as are trailing letters
    // and an empty host.
    const Case cases[] = {
        {"redis://127.0.0.1:6380", "127.0.0.1", 6380},
        {"redis://cache.example.org", "cache.example.org", 6379},
        {"redis://h:1/", "h", 1},
        {"redis://h:0", nullptr, 0},
        {"redis://h:65536", nullptr, 0},
        {"redis://h:12x", nullptr, 0},
        {"redis://:6379", nullptr, 0},
        {"http://h:6379", nullptr, 0},
        {"redis://h/db", nullptr, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url);
        const auto a = server::parse_redis_url(k.url);
        // Checks acceptance and refusal in one comparison. A mismatch ends the whole test, and the
        // trace above names the address that caused it.
        ASSERT_EQ(a.has_value(), k.host != nullptr);
        if (a) {
            EXPECT_EQ(a->host, k.host);
            EXPECT_EQ(a->port, k.port);
        }
    }
}

} // namespace
} // namespace nodetest
