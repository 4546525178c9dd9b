// A dropped player's place, in process: the real sessions and rooms of server::MemoryServer, each
// peer's real client library joined to it by links that can fail the way networks do, and one
// virtual clock for the server's grace and the clients' retries. Nothing runs between two steps,
// so every order below is the only one there is.
#include "in_process.hpp"

#include "net/link.hpp"
#include "net/session.hpp"
#include "server/memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace nettest {
namespace {

namespace wire = net::wire;
using net::ErrorCode;
using ms = std::chrono::milliseconds;

// Anna is actor 1, ben 2 and carl 3, by order of joining. Calls made while ben is away are kept
// for him, his own wait in his client, and the rejoin delivers both. Whole lists of events are
// compared, so a missing, doubled or reordered one fails.
TEST_F(InProcess, ADroppedPlayerIsInactiveUntilHeIsBackAndGetsTheCallsOfMeanwhileInOrder) {
    auto& anna = peer("anna");
    auto& ben = peer("ben");
    auto& carl = peer("carl");
    heard_all();

    ben.offline();
    settle();
    EXPECT_EQ(anna.rec.take(), Strings{"inactive 2"});
    EXPECT_EQ(carl.rec.take(), Strings{"inactive 2"});
    EXPECT_EQ(ben.rec.take(), Strings{"reconnecting"}) << "the first try failed quietly";
    ASSERT_EQ(anna.client.players().size(), 3u) << "the departure poll sees him";
    EXPECT_TRUE(player(anna, 2)->inactive);
    EXPECT_TRUE(ben.client.in_room() && ben.client.reconnecting() && !ben.client.connected());

    anna.client.rpc("A1", net::Target::Others, {1});
    carl.client.rpc("C1", net::Target::OthersBuffered, {2});
    anna.client.rpc("A2", net::Target::All, {3});
    ben.client.rpc("B1", net::Target::Others, {4}); // waits for the place
    settle();
    anna.rec.take();
    carl.rec.take();

    // The retry is due 500 ms after the loss. The clock stops at 400, the network becomes
    // reachable there, and the last 100 bring the try; being reachable alone starts none.
    advance(ms(400));
    EXPECT_TRUE(ben.rec.take().empty()) << "the next try waits half a second";
    ben.connector->reachable = true;
    advance(ms(100));
    // He hears that he is back before any call, then A1, C1 and A2 in the order they were made,
    // though two players made them and only C1 was buffered.
    EXPECT_EQ(ben.rec.take(), (Strings{"rejoined, missed 0", "rpc A1", "rpc C1", "rpc A2"}));
    EXPECT_EQ(anna.rec.take(), (Strings{"active 2", "rpc B1"}));
    EXPECT_EQ(carl.rec.take(), (Strings{"active 2", "rpc B1"}));
    EXPECT_FALSE(player(anna, 2)->inactive);
    for (auto* p : {&anna, &carl})
        EXPECT_FALSE(saw_left(*p, 2));
    EXPECT_TRUE(ben.client.connected() && !ben.client.reconnecting());
    EXPECT_EQ(ben.client.local_player().actor, 2);

    // His new ticket is good for the next loss.
    ben.offline();
    // The network is back before anything runs, so the try that follows a loss at once can
    // succeed; no retry has to fall due first.
    ben.connector->reachable = true;
    settle();
    anna.client.rpc("A3", net::Target::Others, {5});
    advance(ms(500));
    EXPECT_EQ(ben.rec.take(), (Strings{"reconnecting", "rejoined, missed 0", "rpc A3"}));
}

// With automatic reconnecting off, the loss ends the room for ben's client at once, while the
// server still keeps his place. When the grace has run out the refusal costs him the place but not
// the connection.
TEST_F(InProcess, AfterTheGraceHeHasLeftAndHisTicketIsRefusedButTheConnectionServesOn) {
    auto& anna = peer("anna");
    auto& ben = peer("ben", true, false); // the app rejoins itself
    heard_all();
    ben.offline();
    settle();
    EXPECT_EQ(anna.rec.take(), Strings{"inactive 2"});
    EXPECT_EQ(ben.rec.take(), (Strings{"left room", "disconnected"}));
    ASSERT_TRUE(ben.client.rejoin_ticket()) << "kept after the loss";
    const auto ticket = *ben.client.rejoin_ticket();
    EXPECT_EQ(ticket.room, "t");
    EXPECT_EQ(ticket.actor, 2);
    EXPECT_EQ(ticket.token.size(), 64u);

    // The edge of the grace: nothing at 59'999 ms, "left 2" at 59'999 + 1 = 60'000.
    advance(ms(59'999));
    EXPECT_TRUE(anna.rec.take().empty());
    advance(ms(1));
    EXPECT_EQ(anna.rec.take(), Strings{"left 2"});
    EXPECT_EQ(anna.client.players().size(), 1u);

    ben.connector->reachable = true;
    ASSERT_TRUE(ben.client.rejoin(ben.settings, "v1.7.3", ticket));
    settle();
    EXPECT_EQ(ben.rec.take(), Strings{"rejoin failed"});
    EXPECT_EQ(ben.rec.last_error, ErrorCode::RejoinRefused);
    ASSERT_TRUE(ben.client.connected());
    ben.client.join_room("t");
    settle();
    EXPECT_EQ(ben.rec.take(), Strings{"joined room"});
    EXPECT_EQ(ben.client.local_player().actor, 3);
}

TEST_F(InProcess, APlaceWaitsForTheRightTicketOnly) {
    struct Case {
        const char* what;
        std::function<net::RejoinTicket(net::RejoinTicket)> ticket;
    };
    const std::vector<Case> cases = {
        {"one digit wrong",
         [](net::RejoinTicket t) {
             // Takes a digit that differs from the one there, whichever that is, and is still hex:
             // the token keeps its form and only its value is wrong.
             t.token[10] = t.token[10] == 'a' ? 'b' : 'a';
             return t;
         }},
        {"not hex",
         [](net::RejoinTicket t) {
             t.token[0] = 'z';
             return t;
         }},
        {"short",
         [](net::RejoinTicket t) {
             t.token.pop_back();
             return t;
         }},
        {"another player's place",
         [](net::RejoinTicket t) {
             t.actor = 1;
             return t;
         }},
        {"another room",
         [](net::RejoinTicket t) {
             t.room = "u";
             return t;
         }},
    };
    auto& anna = peer("anna");
    auto& ben = peer("ben", true, false);
    ben.offline();
    settle();
    heard_all();
    const auto ticket = *ben.client.rejoin_ticket();
    ben.connector->reachable = true;
    for (const auto& c : cases) {
        ASSERT_TRUE(ben.client.rejoin(ben.settings, "v1.7.3", c.ticket(ticket))) << c.what;
        settle();
        EXPECT_EQ(ben.rec.take(), (Strings{"rejoin failed"})) << c.what;
        EXPECT_EQ(ben.rec.last_error, ErrorCode::RejoinRefused) << c.what;
        ASSERT_TRUE(ben.client.connected()) << c.what;
        ben.client.join_lobby();
        settle();
        EXPECT_EQ(ben.rec.take(), (Strings{"joined lobby"})) << c.what << ": still of use";
        // This connection was refused the place, so ending it must not count as ben giving the
        // place up, as a disconnect from inside the room would.
        ben.client.disconnect();
        settle();
        ben.rec.take();
        EXPECT_TRUE(player(anna, 2)->inactive) << c.what << ": the place still waits";
    }
    EXPECT_FALSE(saw_left(anna, 2));
    ASSERT_TRUE(ben.client.rejoin(ben.settings, "v1.7.3", ticket));
    settle();
    EXPECT_EQ(ben.rec.take(), Strings{"rejoined, missed -1"}) << "not the client's own ticket";
}

// The first ticket gives the second; the first shown again, as the second never was, gives the
// third; showing the third ends the first. If the server dropped the old ticket as soon as it made
// a new one, a player whose answer was lost on the way could not come back.
TEST_F(InProcess, ATicketIsGoodUntilTheOneARejoinGaveIsShown) {
    auto& anna = peer("anna");
    auto& ben = peer("ben", true, false);
    // Both sides see the loss before the network is reachable again, and its events are dropped,
    // so the next event recorded is the answer to a rejoin.
    auto lose = [&] {
        ben.offline();
        settle();
        ben.connector->reachable = true;
        ben.rec.take();
    };
    auto rejoin = [&](const net::RejoinTicket& t) {
        EXPECT_TRUE(ben.client.rejoin(ben.settings, "v1.7.3", t));
        settle();
        auto events = ben.rec.take();
        // How many calls were missed does not matter here, so only the start of the event is
        // compared. No event at all also gives false.
        return !events.empty() && events.front().starts_with("rejoined");
    };
    lose();
    const auto first = *ben.client.rejoin_ticket();
    ASSERT_TRUE(rejoin(first));
    const auto second = *ben.client.rejoin_ticket();
    EXPECT_NE(second.token, first.token);
    lose();
    // The answer with the second might never have reached him: the first is still good.
    ASSERT_TRUE(rejoin(first));
    const auto third = *ben.client.rejoin_ticket();
    lose();
    ASSERT_TRUE(rejoin(third));
    lose();
    EXPECT_FALSE(rejoin(first)) << "used: a later one has been shown";
    // Tells a refusal from no answer, since the lambda gives false for both.
    EXPECT_EQ(ben.rec.last_error, ErrorCode::RejoinRefused);
    EXPECT_FALSE(saw_left(anna, 2));
}

// The master's role does not wait for the grace. Ben has it as soon as anna drops and keeps it
// when she is back, although her actor number is lower.
TEST_F(InProcess, TheMastersDropMovesTheRoleAtOnceAndHeComesBackAPlayer) {
    auto& anna = peer("anna");
    auto& ben = peer("ben");
    auto& carl = peer("carl");
    heard_all();
    anna.offline();
    settle();
    EXPECT_EQ(ben.rec.take(), (Strings{"inactive 1", "master 2"}));
    EXPECT_EQ(carl.rec.take(), (Strings{"inactive 1", "master 2"}));
    EXPECT_TRUE(ben.client.is_master());
    // Goes to whoever is master when it is made, which is ben by now. It must not be kept for anna
    // as a call she missed.
    carl.client.rpc("ToMaster", net::Target::MasterClient);
    settle();
    anna.connector->reachable = true;
    advance(ms(500));
    // "master 2" comes ahead of "rejoined", so her app knows the new master by the time it hears
    // that she is back.
    EXPECT_EQ(anna.rec.take(), (Strings{"reconnecting", "master 2", "rejoined, missed 0"}));
    EXPECT_FALSE(anna.client.is_master());
    EXPECT_EQ(anna.client.master().actor, 2);
    EXPECT_EQ(ben.rec.take(), (Strings{"rpc ToMaster", "active 1"}));
    carl.client.rpc("ToMaster", net::Target::MasterClient);
    settle();
    EXPECT_TRUE(anna.names().empty());
    EXPECT_EQ(ben.names(), (Strings{"ToMaster", "ToMaster"}));
}

TEST_F(InProcess, TwoDropsAtOnceWaitSideBySide) {
    auto& anna = peer("anna");
    auto& ben = peer("ben");
    auto& carl = peer("carl");
    heard_all();
    ben.offline();
    carl.offline();
    settle();
    EXPECT_EQ(anna.rec.take(), (Strings{"inactive 2", "inactive 3"}));
    anna.client.rpc("A1", net::Target::Others);
    settle();
    ben.connector->reachable = true;
    // Both clients try at 500 ms. Only ben's network is reachable, so carl's try fails quietly and
    // his next one falls within the further 1000 ms below.
    advance(ms(500));
    EXPECT_EQ(anna.rec.take(), Strings{"active 2"});
    // Ben was gone before carl dropped, so he learns of "inactive 3" on his return, ahead of
    // "rejoined".
    EXPECT_EQ(ben.rec.take(),
              (Strings{"reconnecting", "inactive 3", "rejoined, missed 0", "rpc A1"}));
    ben.client.rpc("B1", net::Target::Others);
    settle();
    carl.connector->reachable = true;
    advance(ms(1000));
    EXPECT_EQ(carl.rec.take(), (Strings{"reconnecting", "rejoined, missed 0", "rpc A1", "rpc B1"}));
    EXPECT_EQ(anna.rec.take(), (Strings{"rpc B1", "active 3"}));
    EXPECT_EQ(ben.rec.take(), Strings{"active 3"});
}

// The clock never moves in this test, so "left 2" cannot come from the grace running out: an end
// the player chose keeps no place and leaves him no ticket.
TEST_F(InProcess, AnEndOfHisOwnGivesThePlaceUpAtOnce) {
    struct Case {
        const char* what;
        std::function<void(net::Client&)> end;
    };
    const std::vector<Case> cases = {
        {"leave", [](net::Client& c) { c.leave_room(); }},
        {"disconnect", [](net::Client& c) { c.disconnect(); }},
    };
    for (const auto& c : cases) {
        auto& anna = peer("anna");
        auto& ben = peer("ben");
        anna.rec.take();
        c.end(ben.client);
        settle();
        EXPECT_EQ(anna.rec.take(), Strings{"left 2"}) << c.what;
        EXPECT_FALSE(ben.client.rejoin_ticket()) << c.what;
        EXPECT_FALSE(ben.rec.saw("reconnecting")) << c.what;
        anna.client.disconnect();
        settle();
        // The room must be gone before the next round joins one by the same name, or ben would not
        // be actor 2 again.
        EXPECT_EQ(server_.rooms(), 0u) << c.what;
        // Ends this round's peers; the references anna and ben must not be used after it.
        peers_.clear();
    }
}

TEST_F(InProcess, AnAppsSessionHandsTheNewCallbacksToItsListener) {
    auto& anna = peer("anna");
    auto& ben = peer("ben");
    auto connector = std::make_shared<TestConnector>(server_);
    net::Settings settings;
    settings.connector = connector;
    settings.clock = [this] { return now_; };
    net::Session app(settings);
    Recorder screen;
    auto listening = app.listen(screen);
    ASSERT_TRUE(app.client().connect(app.settings(), "v1.7.3"));
    // The session's client was not made by peer(), so it is pumped here by turns with the others
    // until neither it nor the server has anything left to do. The 100 rounds bound a pair that
    // never comes to rest.
    auto pump = [&] {
        for (int i = 0; i < 100; ++i) {
            settle();
            if (app.client().pump() == 0 && server_.run() == 0) return;
        }
    };
    pump();
    app.client().join_room("t");
    pump();
    screen.take();
    ben.offline();
    // Reachable before the loss is acted on, so the first try succeeds and "active 2" follows
    // without any advance of the clock.
    ben.connector->reachable = true;
    pump();
    EXPECT_EQ(screen.take(), (Strings{"inactive 2", "active 2"}));
    connector->reachable = false;
    connector->link().drop();
    pump();
    connector->reachable = true;
    advance(ms(500));
    pump();
    EXPECT_EQ(screen.take(), (Strings{"reconnecting", "rejoined, missed 0"}));
    EXPECT_TRUE(anna.rec.saw("active 3"));
}

class SmallKeep : public InProcess {
protected:
    static server::Config small() {
        auto c = memory_config();
        c.rejoin_max_calls = 3;
        return c;
    }
    SmallKeep() : InProcess(small()) {}
};

TEST_F(SmallKeep, MoreCallsWaitingThanTheBoundGiveThePlaceUp) {
    auto& anna = peer("anna");
    auto& ben = peer("ben");
    anna.rec.take();
    ben.offline();
    settle();
    // Calls 0, 1 and 2 fill the bound of 3. The next one is too many and ends the place at once,
    // with the clock still where it was and none of the grace used.
    for (int i = 0; i < 3; ++i)
        anna.client.rpc("A", net::Target::Others, {i});
    settle();
    EXPECT_EQ(anna.rec.take(), Strings{"inactive 2"}) << "three are kept";
    anna.client.rpc("A", net::Target::Others, {3});
    settle();
    EXPECT_EQ(anna.rec.take(), Strings{"left 2"});
    ben.connector->reachable = true;
    advance(ms(500));
    // A client that reconnects by itself treats the refusal as final and gives up the room and the
    // connection, where a rejoin the app started leaves the connection open.
    EXPECT_EQ(ben.rec.take(),
              (Strings{"reconnecting", "rejoin failed", "left room", "disconnected"}));
    EXPECT_EQ(ben.rec.last_error, ErrorCode::RejoinRefused);
    EXPECT_FALSE(ben.client.rejoin_ticket());
}

// The client saw its network go before the server did: the rejoin takes the place over from the
// connection the server still writes to, and the calls lost on it come again from the last ones
// the room keeps for each player.
class Takeover : public InProcess, public ::testing::WithParamInterface<std::size_t> {
protected:
    static server::Config recent(std::size_t calls) {
        auto c = memory_config();
        c.rejoin_recent_calls = calls;
        return c;
    }
    // GetParam() is static in gtest, so it can be called here before its own base class is
    // constructed.
    Takeover() : InProcess(recent(GetParam())) {}
};

// Ben has A0 and loses A1 and A2. With 64 recent calls kept both are sent again; with 1 only A2
// is, and the other 2 - 1 = 1 is reported as missed.
TEST_P(Takeover, ARejoinBeforeTheServerSawTheLossSendsAgainWhatTheOldConnectionLost) {
    auto& anna = peer("anna");
    auto& ben = peer("ben");
    anna.client.rpc("A0", net::Target::Others);
    settle();
    anna.rec.take();
    ben.rec.take();
    // The first try has to fail, so that A1 and A2 are written to the silent connection before the
    // retry at 500 ms.
    ben.connector->reachable = false;
    ben.connector->link().go_silent();
    anna.client.rpc("A1", net::Target::Others);
    anna.client.rpc("A2", net::Target::Others);
    settle();
    ben.connector->reachable = true;
    advance(ms(500));
    if (GetParam() >= 2) {
        EXPECT_EQ(ben.rec.take(),
                  (Strings{"reconnecting", "rejoined, missed 0", "rpc A1", "rpc A2"}));
    } else {
        EXPECT_EQ(ben.rec.take(), (Strings{"reconnecting", "rejoined, missed 1", "rpc A2"}));
    }
    EXPECT_TRUE(anna.rec.take().empty()) << "never inactive";
    // Two are anna's and ben's new one; a third would be the old one, still open.
    EXPECT_EQ(server_.connections(), 2u) << "the old connection was closed";
}

INSTANTIATE_TEST_SUITE_P(Recent, Takeover, ::testing::Values(std::size_t{64}, std::size_t{1}));

// A first-level client (the game's builds before places were kept): it is served as before and
// reads nothing it does not know, whoever else in the room drops and comes back.
TEST_F(InProcess, AFirstLevelClientReadsNothingNewAndLeavesAtOnceWhenItDrops) {
    auto& anna = peer("anna");
    std::vector<wire::ServerMessage> heard;
    std::vector<std::string> raw;
    server::MemoryPeer old;
    old.message = [&](std::string_view m) {
        raw.emplace_back(m);
        for (auto& msg : wire::decode_server_frame(m))
            heard.push_back(std::move(msg));
    };
    old.closed = [](bool) {};
    auto conn = server_.connect(std::move(old));
    conn->send(wire::encode(wire::ClientMessage{wire::Hello{"v1.7.3", "olga", 0}}));
    conn->send(wire::encode(wire::ClientMessage{wire::JoinRoom{"t"}}));
    settle();
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw.front().substr(0, 2), wire::encode(wire::ServerMessage{wire::Welcome{}}))
        << "a welcome without the level";
    // Olga is 2, so ben is 3. His drop and return give the room cause to send the new messages,
    // which must not reach her.
    auto& ben = peer("ben");
    ben.offline();
    settle();
    ben.connector->reachable = true;
    advance(ms(500));
    ASSERT_TRUE(ben.rec.saw("rejoined, missed 0"));
    for (const auto& m : heard)
        EXPECT_TRUE((!std::holds_alternative<wire::RoomTicket>(m) &&
                     !std::holds_alternative<wire::PlayerInactive>(m) &&
                     !std::holds_alternative<wire::PlayerActive>(m)))
            << "message " << m.index();
    anna.rec.take();
    conn->drop();
    settle();
    EXPECT_EQ(anna.rec.take(), Strings{"left 2"}) << "no ticket, no place kept";
}

// A room with nobody connected still counts as long as a place in it is kept. The place and the
// room end together at 60'000 ms.
TEST_F(InProcess, AloneInHisRoomTheRoomWaitsForHimAndClosesAfterTheGrace) {
    auto& anna = peer("anna", true, false);
    anna.offline();
    settle();
    EXPECT_EQ(server_.rooms(), 1u);
    advance(ms(60'000));
    EXPECT_EQ(server_.rooms(), 0u);
}

// A server of the first level, as far as a greeting and a join go: a hello with a level is
// malformed to it.
class FirstLevelServerLink final : public net::Link {
public:
    explicit FirstLevelServerLink(Handlers h) : h_(std::move(h)) {}
    void open(const net::Endpoint&) override { h_.opened(); }
    // Answers from inside the call, through the handlers, with no thread or queue of its own.
    // Messages other than the two kinds below get no answer.
    void send(wire::SharedBytes frame) override {
        if (ended_) return;
        const auto m = wire::decode_client(*frame);
        if (const auto* hello = std::get_if<wire::Hello>(&m)) {
            if (hello->level != 0) {
                reply(wire::Error{ErrorCode::Malformed, "unexpected fields"});
                return close_by(true);
            }
            return reply(wire::Welcome{});
        }
        if (std::holds_alternative<wire::JoinOrCreate>(m))
            reply(wire::JoinedRoom{"t", {4, true, true}, 1, 1, -1, {{1, "nina", {}}}});
    }
    void close() override { close_by(false); }
    bool ended() const override { return ended_; }
    void close_by(bool server) {
        if (ended_) return;
        // Set before the handler is told, so a close() made from inside it does nothing and the
        // end is reported once.
        ended_ = true;
        h_.closed(server ? "closed by the server" : "reset", true, server);
    }

private:
    void reply(const wire::ServerMessage& m) { h_.message(wire::encode(m)); }
    Handlers h_;
    bool ended_ = false;
};

struct FirstLevelServer final : net::Connector {
    std::shared_ptr<net::Link> make_link(net::Link::Handlers h) override {
        links.push_back(std::make_shared<FirstLevelServerLink>(std::move(h)));
        return links.back();
    }
    std::vector<std::shared_ptr<FirstLevelServerLink>> links;
};

// The first link greets with a level and is refused, the second with level 0 and is welcomed,
// hence two links. No ticket ever comes, so there is nothing to rejoin with and the loss ends the
// room.
TEST(FirstLevelServer, ANewClientGreetsItAgainPlaysAsBeforeAndIsToldOfALossAtOnce) {
    Recorder rec;
    net::Client client(rec);
    auto server = std::make_shared<FirstLevelServer>();
    net::Settings s;
    s.connector = server;
    ASSERT_TRUE(client.connect(s, "v1.7.3"));
    client.pump();
    EXPECT_EQ(rec.events, Strings{"connected"}) << "the refused greeting is not told";
    EXPECT_EQ(server->links.size(), 2u);
    client.join_or_create_room("t", {4, true, true});
    client.pump();
    EXPECT_TRUE(client.in_room());
    EXPECT_FALSE(client.rejoin_ticket());
    server->links.back()->close_by(false);
    client.pump();
    EXPECT_EQ(rec.events, (Strings{"connected", "joined room", "left room", "disconnected"}));
}

TEST(WireLevels, SecondLevelReadersSkipWhatTheyDoNotKnowAndTheFirstLevelsHelloStays) {
    // The first level's hello and welcome, byte for byte.
    EXPECT_EQ(wire::encode(wire::ClientMessage{wire::Hello{"v", "n", 0}}),
              std::string("\x93\x01\xa1v\xa1n", 6));
    EXPECT_EQ(wire::encode(wire::ServerMessage{wire::Welcome{}}), std::string("\x91\x40", 2));
    const auto hello =
        wire::decode_client(wire::encode(wire::ClientMessage{wire::Hello{"v", "n", 2}}));
    EXPECT_EQ(std::get<wire::Hello>(hello).level, 2);
    // A later client's hello with more in it.
    EXPECT_EQ(
        std::get<wire::Hello>(wire::decode_client(std::string("\x95\x01\xa1v\xa1n\x03\xc0", 8)))
            .level,
        3);
    // A frame with a kind this build does not know between two it knows, and a known one with a
    // field more than it knows.
    const std::string frame = wire::encode(wire::ServerMessage{wire::PlayerActive{4}}) +
                              std::string("\x92\xcc\xc8\x01", 4) +
                              std::string("\x93\x4e\x07\x01", 4);
    // Three messages go in and two come out. The unknown one has to be stepped over whole, or the
    // Pong behind it would be read from the wrong byte.
    const auto messages = wire::decode_server_frame(frame);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(std::get<wire::PlayerActive>(messages[0]).actor, 4);
    EXPECT_EQ(std::get<wire::Pong>(messages[1]).token, 7);
    // A rejoin's fields as they go.
    const wire::RejoinRoom r{"t", 2, std::string(64, 'a'), 17};
    const auto back =
        std::get<wire::RejoinRoom>(wire::decode_client(wire::encode(wire::ClientMessage{r})));
    EXPECT_EQ(back.name, "t");
    EXPECT_EQ(back.actor, 2);
    EXPECT_EQ(back.received, 17);
    // A try block instead of EXPECT_THROW, since the code and the kind named in the error are
    // checked too. Reaching ADD_FAILURE means that -2 was accepted.
    try {
        wire::decode_client(wire::encode(wire::ClientMessage{wire::RejoinRoom{"t", 2, "x", -2}}));
        ADD_FAILURE() << "a count below -1";
    } catch (const wire::ProtocolError& e) {
        EXPECT_EQ(e.code, ErrorCode::InvalidValue);
        EXPECT_EQ(e.op, wire::Kind::RejoinRoom);
    }
}

} // namespace
} // namespace nettest
