// A call to one player (Target::Player, Client::rpc_to): its message, the room's routing in
// process and over sockets, the place of a dropped receiver, and servers that do not speak it.
#include "in_process.hpp"

#include "net/link.hpp"
#include "net/view.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nettest {
namespace {

namespace wire = net::wire;
using net::ErrorCode;
using net::Target;

// std::get throws if the frame decodes to another kind of message, so a wrong kind fails the test
// at once.
wire::Rpc decoded_rpc(const std::string& frame) {
    return std::get<wire::Rpc>(wire::decode_client(frame));
}

// Gives the code the decoder refused the frame with, or None if it decoded, so a frame wrongly
// accepted fails the caller's comparison. It also checks that the error names the Rpc as the
// refused operation.
ErrorCode refusal_of(const std::string& frame) {
    try {
        wire::decode_client(frame);
    } catch (const wire::ProtocolError& e) {
        EXPECT_EQ(e.op, wire::Kind::Rpc) << "refused alone, the connection goes on";
        return e.code;
    }
    return ErrorCode::None;
}

TEST(ToPlayerWire, ACallToOnePlayerNamesHimAndGoesThereAndBack) {
    const wire::Rpc call{3, "TakeTheTable", Target::Player, {std::int32_t{7}, true}, 2};
    const auto frame = wire::encode(wire::ClientMessage{call});
    // 0x96 opens a MessagePack array of six: kind, view, name, target, parameters and player. The
    // other calls open with 0x95, one entry fewer.
    EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0x96u) << "kind and five fields";
    const auto back = decoded_rpc(frame);
    EXPECT_EQ(back.view, 3);
    EXPECT_EQ(back.name, "TakeTheTable");
    EXPECT_EQ(back.target, Target::Player);
    EXPECT_EQ(back.params, call.params);
    EXPECT_EQ(back.to, 2);
    // Encoding the decoded call again must give the same bytes, so nothing was lost or changed on
    // the way.
    EXPECT_EQ(wire::encode(wire::ClientMessage{back}), frame);
}

TEST(ToPlayerWire, EveryOtherCallIsTheFirstLevelsMessageByteForByte) {
    // [Rpc, view 1, "A", target, [5]] as the first level wrote it.
    for (const auto target :
         {Target::All, Target::Others, Target::OthersBuffered, Target::MasterClient}) {
        // Byte by byte: 0x95 an array of five, 0x0d the kind, 0x01 the view, 0xa1 a string of one
        // character, "A", the target, 0x91 an array of one, 0x05 its value. The literal is split
        // before "A" because A is a hex digit and would be read as part of the escape \xa1. The
        // target needs no encoding: MessagePack writes numbers below 128 as themselves.
        const std::string first_level = std::string("\x95\x0d\x01\xa1"
                                                    "A",
                                                    5) +
                                        static_cast<char>(target) + std::string("\x91\x05", 2);
        EXPECT_EQ(wire::encode(wire::ClientMessage{wire::Rpc{1, "A", target, {5}}}), first_level)
            << int(target);
        const auto old = decoded_rpc(first_level);
        EXPECT_EQ(old.target, target);
        EXPECT_EQ(old.to, 0) << "no field, no player";
        EXPECT_EQ(old.params, net::Params{5});
    }
}

// The player field must be there exactly when the target is Player. Breaking that, or naming an
// unknown target, is an InvalidValue; a field too many makes the whole message Malformed.
TEST(ToPlayerWire, ACallToOnePlayerWithoutHimOrAnotherCallWithAPlayerIsRefused) {
    // [Rpc, 1, "A", Player, []]: no player named.
    EXPECT_EQ(refusal_of(std::string("\x95\x0d\x01\xa1"
                                     "A\x04\x90",
                                     7)),
              ErrorCode::InvalidValue);
    // [Rpc, 1, "A", Others, [], 2]: a player named by a call to the others.
    EXPECT_EQ(refusal_of(std::string("\x96\x0d\x01\xa1"
                                     "A\x01\x90\x02",
                                     8)),
              ErrorCode::InvalidValue);
    // [Rpc, 1, "A", 5, [], 2]: a target no level has.
    EXPECT_EQ(refusal_of(std::string("\x96\x0d\x01\xa1"
                                     "A\x05\x90\x02",
                                     8)),
              ErrorCode::InvalidValue);
    // [Rpc, 1, "A", Player, [], 2, 3]: more than the call has.
    try {
        // Not passed through refusal_of, which would also expect the error to name the Rpc; here
        // just the code is checked.
        wire::decode_client(std::string("\x97\x0d\x01\xa1"
                                        "A\x04\x90\x02\x03",
                                        9));
        // Without this line a decoder that accepted the extra field would let the test pass.
        ADD_FAILURE() << "a field after the player";
    } catch (const wire::ProtocolError& e) {
        EXPECT_EQ(e.code, ErrorCode::Malformed);
    }
}

// A bare connection to the in-process server: it sends what the test gives it and keeps what the
// server wrote to it.
struct Raw {
    std::shared_ptr<server::MemoryConnection> connection;
    // Filled by the message callback set in ToPlayer::raw, in the order of arrival; forget_all
    // empties it.
    std::vector<wire::ServerMessage> heard;
    void send(const wire::ClientMessage& m) { connection->send(wire::encode(m)); }
    // The calls it received, as "name from actor".
    std::vector<std::string> calls() const {
        // Built from heard in order of arrival, so comparing the whole list checks order and
        // number as well as names.
        std::vector<std::string> c;
        for (const auto& m : heard)
            if (const auto* e = std::get_if<wire::RpcEvent>(&m))
                c.push_back(e->name + " from " + std::to_string(e->sender));
        return c;
    }
    // Copies of the messages of one type, in order of arrival. Check the size before taking an
    // element, since the list may be empty.
    template <class T> std::vector<T> all() const {
        std::vector<T> found;
        for (const auto& m : heard)
            if (const auto* t = std::get_if<T>(&m)) found.push_back(*t);
        return found;
    }
};

class ToPlayer : public InProcess {
protected:
    // Takes a config so that a derived fixture can change the limits.
    explicit ToPlayer(server::Config config = memory_config()) : InProcess(config) {}
    // Greeted at `level` (0: the first level's hello, without one).
    Raw& raw(std::int32_t level = wire::protocol_level) {
        // Held by pointer so that a Raw stays where it is when raws_ grows: the callback below and
        // the tests keep references to it.
        raws_.push_back(std::make_unique<Raw>());
        auto& r = *raws_.back();
        server::MemoryPeer peer;
        // One frame may decode to several messages, so each is stored on its own.
        peer.message = [&r](std::string_view m) {
            for (auto& msg : wire::decode_server_frame(m))
                r.heard.push_back(std::move(msg));
        };
        // Closes are not recorded; the tests judge a drop by what the others in the room hear.
        peer.closed = [](bool) {};
        r.connection = server_.connect(std::move(peer));
        r.send(wire::Hello{"v1.7.3", "raw", level});
        settle();
        return r;
    }
    // In room "t", joined after those before it.
    Raw& seated(std::int32_t level = wire::protocol_level) {
        // In a fresh room the first one seated is actor 1, the next actor 2, and so on. The tests
        // rely on this when they address players by number.
        auto& r = raw(level);
        r.send(wire::JoinOrCreate{"t", {4, true, true}});
        settle();
        EXPECT_EQ(r.all<wire::JoinedRoom>().size(), 1u);
        return r;
    }
    // The number is not checked here, so a test can name players who do not exist, such as 0 or
    // -1.
    static wire::Rpc to(std::int32_t actor, std::string name) {
        return wire::Rpc{0, std::move(name), Target::Player, {}, actor};
    }
    // Also discards join replies and tickets, so what a test needs from them has to be read
    // before.
    void forget_all() {
        for (auto& r : raws_)
            r->heard.clear();
    }

    std::vector<std::unique_ptr<Raw>> raws_;
};

using Strings = std::vector<std::string>;

TEST_F(ToPlayer, TheRoomHandsACallToOnePlayerToHimAloneWhoeverSendsIt) {
    // A braced list is evaluated from left to right, so seats[i] is actor i + 1.
    std::vector<Raw*> seats{&seated(), &seated(), &seated()};
    for (int from = 0; from < 3; ++from) {
        // All nine pairs are tried, a player calling himself among them. With from = 0 and at = 2,
        // seats[2] alone hears "Probe from 1" and the other two hear nothing.
        for (int at = 0; at < 3; ++at) {
            forget_all();
            seats[from]->send(to(at + 1, "Probe"));
            settle();
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(seats[i]->calls(),
                          i == at ? Strings{"Probe from " + std::to_string(from + 1)} : Strings{})
                    << "from actor " << from + 1 << " to actor " << at + 1 << ", seen at actor "
                    << i + 1;
            EXPECT_TRUE(seats[from]->all<wire::OpFailed>().empty());
        }
    }
}

TEST_F(ToPlayer, ACallToAPlayerNotInTheRoomIsRefusedToItsSenderAndReachesNobody) {
    std::vector<Raw*> seats{&seated(), &seated(), &seated()};
    // Actor 2 gives up his place for good, so his number, once valid, must now be refused like
    // those never given out.
    seats[1]->send(wire::LeaveRoom{});
    settle();
    forget_all();
    // 2 has left, 9 never joined, 0 is what a call has when no player is named, and -1 lies below
    // any actor seated here.
    for (const auto actor : {2, 9, 0, -1}) {
        seats[0]->send(to(actor, "Lost"));
        settle();
        const auto failed = seats[0]->all<wire::OpFailed>();
        ASSERT_EQ(failed.size(), 1u) << "to actor " << actor;
        EXPECT_EQ(failed[0].op, wire::Kind::Rpc);
        EXPECT_EQ(failed[0].code, ErrorCode::InvalidValue);
        EXPECT_EQ(failed[0].text, "call \"Lost\" to player " + std::to_string(actor) +
                                      ": no such player in the room; nobody got it");
        for (auto* r : seats)
            EXPECT_TRUE(r->calls().empty()) << "to actor " << actor;
        // Cleared each round, so that the single failure expected next belongs to the next number.
        forget_all();
    }
    seats[0]->send(wire::Rpc{0, "Still", Target::Others, {}});
    settle();
    EXPECT_EQ(seats[2]->calls(), Strings{"Still from 1"}) << "the sender plays on";
}

TEST_F(ToPlayer, AConnectionThatGreetedAtTheFirstLevelMayNotSendIt) {
    auto& second = seated();
    // 0 greets without a level and 1 names the first level; both must be treated alike.
    for (const auto level : {0, 1}) {
        auto& first = seated(level);
        // Read from the join reply, so the test does not depend on which number a newcomer gets
        // after someone has left.
        const auto first_actor = first.all<wire::JoinedRoom>().at(0).local_actor;
        forget_all();
        first.send(to(1, "Old"));
        settle();
        const auto failed = first.all<wire::OpFailed>();
        ASSERT_EQ(failed.size(), 1u) << "level " << level;
        EXPECT_EQ(failed[0].op, wire::Kind::Rpc);
        // Actor 1 is in the room, so the refusal is about the sender's level: InvalidOperation,
        // not the InvalidValue for a missing player.
        EXPECT_EQ(failed[0].code, ErrorCode::InvalidOperation);
        EXPECT_TRUE(second.calls().empty()) << "level " << level;
        EXPECT_TRUE(first.calls().empty()) << "level " << level;
        // It is still a receiver like any other.
        second.send(to(first_actor, "ToOld"));
        settle();
        EXPECT_EQ(first.calls(), Strings{"ToOld from 1"}) << "level " << level;
        // Leaves, so that the next level is tried with `second` alone in the room again.
        first.send(wire::LeaveRoom{});
        settle();
    }
}

TEST_F(ToPlayer, ACallToADroppedPlayerWaitsForHimInOrderWithTheOtherCallsKeptForHim) {
    auto& anna = seated();
    auto& ben = seated();
    auto& carl = seated();
    // Taken before forget_all throws it away; the rejoin below needs it.
    const auto ticket = ben.all<wire::RoomTicket>().at(0).token;
    // A drop, not a LeaveRoom: the room keeps his place, and calls to him are held instead of
    // refused.
    ben.connection->drop();
    settle();
    forget_all();
    anna.send(wire::Rpc{0, "A1", Target::Others, {}});
    anna.send(to(2, "ToBen"));
    // Settled in between: the order of two senders is whatever the room saw first.
    settle();
    carl.send(to(2, "CarlToBen"));
    settle();
    anna.send(to(3, "ToCarl"));
    anna.send(wire::Rpc{0, "A2", Target::Others, {}});
    settle();
    EXPECT_TRUE(anna.calls().empty());
    // carl hears the calls to the others and the one to him, but neither of the two meant for ben,
    // not even his own.
    EXPECT_EQ(carl.calls(), (Strings{"A1 from 1", "ToCarl from 1", "A2 from 1"}));
    EXPECT_TRUE(anna.all<wire::OpFailed>().empty()) << "he is still in the room";

    auto& back = raw();
    // A new connection takes over the place of actor 2 by presenting the ticket.
    back.send(wire::RejoinRoom{"t", 2, ticket, -1});
    settle();
    ASSERT_EQ(back.all<wire::JoinedRoom>().size(), 1u);
    // What was kept comes in the order the room saw it, whichever sender or target it had. ToCarl
    // is left out, as it was never ben's.
    EXPECT_EQ(back.calls(),
              (Strings{"A1 from 1", "ToBen from 1", "CarlToBen from 3", "A2 from 1"}));
    EXPECT_TRUE(anna.calls().empty());
}

class ToPlayerSmallKeep : public ToPlayer {
protected:
    static server::Config small() {
        auto c = memory_config();
        // Small enough to be exceeded by a few calls: three are kept, and the fourth costs the
        // player his place.
        c.rejoin_max_calls = 3;
        return c;
    }
    ToPlayerSmallKeep() : ToPlayer(small()) {}
};

TEST_F(ToPlayerSmallKeep, CallsToADroppedPlayerCountAgainstWhatIsKeptForHim) {
    auto& anna = seated();
    auto& ben = seated();
    ben.connection->drop();
    settle();
    forget_all();
    for (int i = 0; i < 3; ++i)
        anna.send(to(2, "ToBen"));
    settle();
    EXPECT_TRUE(anna.all<wire::PlayerLeft>().empty()) << "three are kept";
    // The fourth call goes over the limit of 3, so the room gives ben's place up and tells anna
    // that actor 2 left.
    anna.send(to(2, "ToBen"));
    settle();
    ASSERT_EQ(anna.all<wire::PlayerLeft>().size(), 1u);
    EXPECT_EQ(anna.all<wire::PlayerLeft>()[0].actor, 2);
    anna.send(to(2, "ToBen"));
    settle();
    // Nothing has been cleared since forget_all, so one failure in total also shows that the
    // fourth call brought none; just the fifth was refused.
    EXPECT_EQ(anna.all<wire::OpFailed>().size(), 1u) << "gone now: refused";
}

// The client library's rpc_to, in process.

TEST_F(ToPlayer, RpcToReachesThatPlayerAloneAndToHimselfRunsOnlyHisOwnHandlerAtOnce) {
    auto& anna = peer("anna");
    auto& ben = peer("ben");
    auto& carl = peer("carl");
    heard_all();
    ASSERT_TRUE(anna.client.is_master());
    // The actor number alone is enough to address a player; no nickname is given. anna, ben and
    // carl are 1, 2 and 3 by order of joining.
    EXPECT_TRUE(anna.client.rpc_to("Table", {2}, {std::int32_t{7}}));
    EXPECT_TRUE(carl.client.rpc_to("FromCarl", {1}));
    settle();
    EXPECT_EQ(ben.rec.take(), Strings{"rpc Table"});
    EXPECT_EQ(anna.rec.take(), Strings{"rpc FromCarl"});
    EXPECT_TRUE(carl.rec.take().empty());
    ASSERT_EQ(ben.rec.calls.size(), 1u);
    EXPECT_EQ(ben.rec.calls[0].sender.actor, 1) << "stamped with the real sender";
    EXPECT_EQ(ben.rec.calls[0].params, net::Params{std::int32_t{7}});
    EXPECT_EQ(anna.rec.calls.at(0).sender.actor, 3);

    EXPECT_TRUE(anna.client.rpc_to("Own", anna.client.local_player(), {true}));
    // Checked before settle(), so the handler must have run before rpc_to returned.
    EXPECT_EQ(anna.rec.take(), Strings{"rpc Own"}) << "inside the call";
    EXPECT_EQ(anna.rec.calls.back().sender, anna.client.local_player());
    // If a copy had gone through the server, it would arrive now and be seen as a second "Own".
    settle();
    EXPECT_TRUE(anna.rec.take().empty()) << "once: never sent";
    EXPECT_TRUE(ben.rec.take().empty());
    EXPECT_TRUE(carl.rec.take().empty());
}

TEST_F(ToPlayer, RpcToThroughAViewRunsOnThatViewOfHisPeerAlone) {
    auto& anna = peer("anna");
    auto& ben = peer("ben");
    auto& carl = peer("carl");
    heard_all();
    // Declared before the views whose handlers write to it, so it is destroyed after them.
    std::vector<std::string> seen;
    std::vector<std::unique_ptr<net::NetworkView>> views;
    for (auto* p : {&anna, &ben, &carl}) {
        views.push_back(std::make_unique<net::NetworkView>(p->client, 4));
        // p is captured by value, since the loop variable is gone by the time a call arrives.
        views.back()->bind("Table", [&seen, p](const net::RpcCall& c) {
            seen.push_back(p->client.nickname() + " from " + std::to_string(c.sender.actor));
        });
    }
    EXPECT_TRUE(views[0]->rpc_to("Table", {3}));
    EXPECT_TRUE(views[0]->rpc_to("Table", {1}));
    settle();
    // anna's call to herself was made second but comes first: it runs inside rpc_to, while the one
    // to carl has to pass through the server. ben's view has the same number and binds the same
    // name, yet stays silent.
    EXPECT_EQ(seen, (Strings{"anna from 1", "carl from 1"}));
    for (auto* p : {&anna, &ben, &carl})
        EXPECT_TRUE(p->rec.calls.empty()) << "taken by the view";
}

TEST_F(ToPlayer, RpcToNobodyOrAStrangerIsRefusedAtOnceAndSendsNothing) {
    auto& anna = peer("anna");
    auto& ben = peer("ben");
    heard_all();
    // An empty player, an unknown number and a negative one are refused by the client itself,
    // which the returned false tells the caller.
    EXPECT_FALSE(anna.client.rpc_to("Lost", {}));
    EXPECT_FALSE(anna.client.rpc_to("Lost", {9}));
    EXPECT_FALSE(anna.client.rpc_to("Lost", {-1}));
    // Target::Player names nobody through rpc(): it sends nothing.
    anna.client.rpc("Lost", Target::Player);
    settle();
    EXPECT_TRUE(anna.rec.take().empty()) << "no error either: nothing went to the server";
    EXPECT_TRUE(ben.rec.take().empty());

    Recorder rec;
    // Never connected, so it is in no room and has no players to address.
    net::Client lobby(rec);
    EXPECT_FALSE(lobby.rpc_to("Lost", {1})) << "outside a room";
}

TEST_F(ToPlayer, RpcToAPlayerWhoLeftBeforeTheServerHandsItOnReachesNobodyAndTheSenderHearsWhy) {
    auto& anna = peer("anna");
    auto& ben = peer("ben");
    auto& carl = peer("carl");
    heard_all();
    // Not settled before the next call, so anna's client still lists ben and lets the call
    // through; the server, which handles his leaving first, has to refuse it.
    ben.client.leave_room();
    EXPECT_TRUE(anna.client.rpc_to("Late", {2})) << "he is in her players() still";
    settle();
    EXPECT_EQ(anna.rec.take(), (Strings{"left 2", "error"}));
    EXPECT_EQ(anna.rec.last_error, ErrorCode::InvalidValue);
    // The server's own text, with the client's name for the failed operation put in front.
    EXPECT_EQ(anna.rec.last_text,
              "remote call: call \"Late\" to player 2: no such player in the room; nobody got it");
    EXPECT_EQ(carl.rec.take(), Strings{"left 2"});
    EXPECT_TRUE(ben.rec.calls.empty());
    // The same call is now stopped by the client, as anna has heard that he left.
    EXPECT_FALSE(anna.client.rpc_to("Late", {2})) << "gone from her players() now";
}

TEST_F(ToPlayer, RpcToADroppedPlayerWaitsForHimAndTheTableAfterHisReturnReachesHimAlone) {
    auto& anna = peer("anna");
    auto& ben = peer("ben");
    auto& carl = peer("carl");
    heard_all();
    ben.offline();
    settle();
    EXPECT_EQ(anna.rec.take(), Strings{"inactive 2"});
    carl.rec.take();
    // A dropped player stays in players(), marked inactive. That is why rpc_to still accepts him
    // below.
    ASSERT_TRUE(player(anna, 2)->inactive);

    anna.client.rpc("A1", Target::Others);
    EXPECT_TRUE(anna.client.rpc_to("ToBen", {2}));
    EXPECT_TRUE(anna.client.rpc_to("ToCarl", {3}));
    anna.client.rpc("A2", Target::OthersBuffered);
    settle();
    EXPECT_EQ(carl.rec.take(), (Strings{"rpc A1", "rpc ToCarl", "rpc A2"}));
    EXPECT_TRUE(anna.rec.take().empty()) << "kept for him: no error";

    ben.connector->reachable = true;
    // Gives ben's client time for its next attempt, which can now succeed.
    advance(std::chrono::milliseconds(500));
    // ben hears the kept calls after his rejoin, in the order sent, and without ToCarl. A2 was
    // sent as OthersBuffered and still must come just once.
    EXPECT_EQ(ben.rec.take(),
              (Strings{"reconnecting", "rejoined, missed 0", "rpc A1", "rpc ToBen", "rpc A2"}));
    EXPECT_EQ(anna.rec.take(), Strings{"active 2"});
    EXPECT_EQ(carl.rec.take(), Strings{"active 2"});

    // The master hands the player who is back the whole table, and him alone.
    EXPECT_TRUE(anna.client.rpc_to("WholeTable", {2}, {std::vector<std::int32_t>{1, 2, 3}}));
    settle();
    EXPECT_EQ(ben.rec.take(), Strings{"rpc WholeTable"});
    EXPECT_TRUE(carl.rec.take().empty());
    EXPECT_TRUE(anna.rec.take().empty());
}

TEST_F(ToPlayer, WhileReconnectingRpcToWaitsToBeSentAndToHimselfRunsAtOnce) {
    auto& anna = peer("anna");
    auto& ben = peer("ben");
    auto& carl = peer("carl");
    heard_all();
    ben.offline();
    settle();
    // Clears what the drop itself brought, "reconnecting" included, so the later comparison starts
    // with "rejoined".
    heard_all();
    ASSERT_TRUE(ben.client.reconnecting());
    // True means accepted, not delivered: the client holds the call until it is back in the room.
    EXPECT_TRUE(ben.client.rpc_to("BenToAnna", {1}));
    EXPECT_TRUE(ben.client.rpc_to("Own", ben.client.local_player()));
    EXPECT_EQ(ben.rec.take(), Strings{"rpc Own"});
    settle();
    EXPECT_TRUE(anna.rec.take().empty());

    ben.connector->reachable = true;
    advance(std::chrono::milliseconds(500));
    EXPECT_EQ(ben.rec.take(), Strings{"rejoined, missed 0"});
    // anna sees ben become active before his call runs, so its sender is marked as present by
    // then.
    EXPECT_EQ(anna.rec.take(), (Strings{"active 2", "rpc BenToAnna"}));
    EXPECT_EQ(carl.rec.take(), Strings{"active 2"});
}

TEST_F(ToPlayer, RpcToHimselfWaitsBehindASceneLoadAsTheOwnPartOfACallToAllDoes) {
    auto& anna = peer("anna");
    peer("ben");
    heard_all();
    anna.client.load_scene(1);
    EXPECT_TRUE(anna.client.rpc_to("Own", anna.client.local_player()));
    // Without the scene load the handler would have run inside rpc_to, and "rpc Own" would be here
    // already.
    EXPECT_TRUE(anna.rec.take().empty());
    settle();
    EXPECT_TRUE(anna.rec.take().empty()) << "held while the scene loads";
    EXPECT_EQ(anna.rec.scenes, std::vector<int>{1});
    // Tells the client that the scene is ready, which releases the held call.
    anna.client.scene_loaded();
    settle();
    EXPECT_EQ(anna.rec.take(), Strings{"rpc Own"});
}

// A server of an earlier level, as far as a greeting and a join go: the first level refuses a
// hello with a level as malformed; a server of the first level that reads one answers it with a
// welcome that says 1. Every call it is sent is counted.
class OldServerLink final : public net::Link {
public:
    OldServerLink(Handlers h, std::int32_t welcome_level, int& calls)
        : h_(std::move(h)), welcome_level_(welcome_level), calls_(calls) {}
    // There is no network behind it: the link reports itself open during the call.
    void open(const net::Endpoint&) override { h_.opened(); }
    // Replies reach the client from inside this call. Frames sent after the end are ignored, as
    // nobody is left to answer them.
    void send(wire::SharedBytes frame) override {
        if (ended_) return;
        const auto m = wire::decode_client(*frame);
        if (const auto* hello = std::get_if<wire::Hello>(&m)) {
            // The first-level server answers a hello that names a level with an error and ends the
            // link. To get in, the client has to open a new link and greet without one.
            if (hello->level != 0 && welcome_level_ == 0) {
                reply(wire::Error{ErrorCode::Malformed, "unexpected fields"});
                return close_by(true);
            }
            // A hello without a level gets a welcome with 0, whichever server this plays.
            return reply(wire::Welcome{hello->level != 0 ? welcome_level_ : 0});
        }
        // The same two players are reported whatever room is asked for. Actor 2 therefore exists,
        // and a refused call to him cannot be put down to a missing player.
        if (std::holds_alternative<wire::JoinOrCreate>(m))
            reply(wire::JoinedRoom{
                "t", {4, true, true}, 1, 1, -1, {{1, "nina", {}}, {2, "otto", {}}}});
        if (std::holds_alternative<wire::Rpc>(m)) ++calls_;
    }
    void close() override { close_by(false); }
    bool ended() const override { return ended_; }
    // ended_ is set before the handler runs, so a send or close made from inside it does nothing
    // and the end is reported once.
    void close_by(bool server) {
        if (ended_) return;
        ended_ = true;
        h_.closed(server ? "closed by the server" : "reset", true, server);
    }

private:
    void reply(const wire::ServerMessage& m) { h_.message(wire::encode(m)); }
    Handlers h_;
    std::int32_t welcome_level_;
    // Refers to the counter in OldServer, so the count runs on across links and the connector has
    // to outlive them.
    int& calls_;
    bool ended_ = false;
};

struct OldServer final : net::Connector {
    explicit OldServer(std::int32_t level) : welcome_level(level) {}
    std::shared_ptr<net::Link> make_link(net::Link::Handlers h) override {
        // Each attempt to connect gets a fresh link. The list keeps the earlier ones alive too.
        links.push_back(std::make_shared<OldServerLink>(std::move(h), welcome_level, calls));
        return links.back();
    }
    std::int32_t welcome_level; // 0: the first level, which refuses a hello with one
    int calls = 0;
    std::vector<std::shared_ptr<OldServerLink>> links;
};

// Both old servers are tried, the one that refuses the hello and the one that welcomes with 1. In
// either case rpc_to must fail in the client, before anything is sent.
TEST(ToPlayerOldServer, RpcToIsRefusedAndSendsNothingUnlessTheServerSaysItSpeaksTheSecondLevel) {
    for (const std::int32_t level : {0, 1}) {
        Recorder rec;
        net::Client client(rec);
        auto server = std::make_shared<OldServer>(level);
        net::Settings s;
        s.connector = server;
        ASSERT_TRUE(client.connect(s, "v1.7.3"));
        client.pump();
        client.join_or_create_room("t", {4, true, true});
        client.pump();
        ASSERT_TRUE(client.in_room()) << "level " << level;
        ASSERT_EQ(client.players().size(), 2u);
        EXPECT_FALSE(client.rpc_to("Table", {2})) << "level " << level;
        EXPECT_FALSE(client.rpc_to("Own", client.local_player()))
            << "level " << level << ": refused for himself too";
        client.pump();
        EXPECT_TRUE(rec.calls.empty()) << "level " << level;
        EXPECT_EQ(server->calls, 0) << "level " << level;
        // An ordinary call does raise the counter, which shows that the 0 above means nothing was
        // sent, not that nothing is counted.
        client.rpc("Others", Target::Others);
        EXPECT_EQ(server->calls, 1) << "level " << level << ": the other calls go as before";
    }
}

// Over real sockets, on the server's worker threads.
class ToPlayerOverSockets : public NetTest {
protected:
    // Settles after each join, so the players enter one by one and ps[i] is actor i + 1.
    std::vector<Peer*> room(int n) {
        std::vector<Peer*> ps;
        for (int i = 0; i < n; ++i) {
            std::string nickname = "p";
            nickname += std::to_string(i + 1);
            ps.push_back(&peer(nickname));
            ps.back()->client.join_or_create_room("r", {4, true, true});
            EXPECT_TRUE(settle());
        }
        return ps;
    }
};

TEST_F(ToPlayerOverSockets, ACallToOnePlayerReachesHimAloneFromEverySeat) {
    auto ps = room(3);
    for (int from = 0; from < 3; ++from) {
        for (int at = 0; at < 3; ++at) {
            for (auto* p : ps)
                p->rec.calls.clear();
            // The seat number travels as the parameter, so the receiver's record shows that the
            // call was the one meant for him.
            ASSERT_TRUE(ps[from]->client.rpc_to("Probe", ps[at]->client.local_player(), {at}));
            ASSERT_TRUE(settle());
            for (int i = 0; i < 3; ++i) {
                // ASSERT, not EXPECT: calls[0] is read next and must exist.
                ASSERT_EQ(ps[i]->rec.calls.size(), i == at ? 1u : 0u)
                    << "from p" << from + 1 << " to p" << at + 1 << " at p" << i + 1;
                if (i != at) continue;
                EXPECT_EQ(ps[i]->rec.calls[0].sender, ps[from]->client.local_player());
                EXPECT_EQ(ps[i]->rec.calls[0].params, net::Params{at});
            }
        }
    }
}

TEST_F(ToPlayerOverSockets, ARawCallToAPlayerNotInTheRoomIsRefusedToItsSenderAndReachesNobody) {
    auto ps = room(2);
    RawPeer raw(port_);
    // Written out to carry protocol_level. Greeted at the first level, the call would be refused
    // as InvalidOperation and not for the missing player.
    raw.send(wire::encode(wire::ClientMessage{wire::Hello{"v1.7.3", "raw", wire::protocol_level}}));
    raw.send(wire::encode(wire::ClientMessage{wire::JoinRoom{"r"}}));
    bool joined = false;
    // Other messages, such as the welcome, come before the join reply, so up to five are read to
    // find it.
    for (int i = 0; i < 5 && !joined; ++i)
        if (auto m = raw.next()) joined = std::holds_alternative<wire::JoinedRoom>(*m);
    ASSERT_TRUE(joined);
    raw.send(wire::encode(wire::ClientMessage{wire::Rpc{0, "Lost", Target::Player, {}, 42}}));
    std::optional<wire::OpFailed> refused;
    for (int i = 0; i < 5 && !refused; ++i)
        if (auto m = raw.next())
            if (auto* f = std::get_if<wire::OpFailed>(&*m)) refused = *f;
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->op, wire::Kind::Rpc);
    EXPECT_EQ(refused->code, ErrorCode::InvalidValue);
    // ps[1] is actor 2, so this second call does have a receiver.
    raw.send(wire::encode(wire::ClientMessage{wire::Rpc{0, "Found", Target::Player, {}, 2}}));
    ASSERT_TRUE(settle_until([&] { return !ps[1]->rec.calls.empty(); }));
    // Both calls came over one connection, the refused one first. Had it been handed on, it would
    // stand before "Found".
    EXPECT_EQ(ps[1]->call_names(), Strings{"Found"}) << "the refused call reached nobody";
    EXPECT_TRUE(ps[0]->rec.calls.empty());
    EXPECT_FALSE(raw.closed());
}

} // namespace
} // namespace nettest
