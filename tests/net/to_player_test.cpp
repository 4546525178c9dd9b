// A call to one player (Target::Player, Client::rpc_to): its message, the room's routing in
// process and over sockets, the place of a dropped receiver, and servers that do not speak it.
#include "in_process.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nettest {
namespace {

namespace wire = net::wire;
using net::ErrorCode;
using net::Target;

// Throws std::bad_variant_access when the frame decodes to another kind of message, which fails
// the test.
wire::Rpc decoded_rpc(const std::string& frame) {
    return std::get<wire::Rpc>(wire::decode_client(frame));
}

// None means the frame was accepted. A refusal must also name Rpc as the operation at fault, so
// that it can be answered as one failed call.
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
    // 0x96 is MessagePack's header for an array of six (0x90 + 6): the kind, then view, name,
    // target, parameters and player.
    EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0x96u) << "kind and five fields";
    const auto back = decoded_rpc(frame);
    EXPECT_EQ(back.view, 3);
    EXPECT_EQ(back.name, "TakeTheTable");
    EXPECT_EQ(back.target, Target::Player);
    EXPECT_EQ(back.params, call.params);
    EXPECT_EQ(back.to, 2);
    // Encoding the decoded call again must give the same bytes, which would also show a field that
    // was lost but is not compared above.
    EXPECT_EQ(wire::encode(wire::ClientMessage{back}), frame);
}

TEST(ToPlayerWire, EveryOtherCallIsTheFirstLevelsMessageByteForByte) {
    // [Rpc, view 1, "A", target, [5]] as the first level wrote it.
    for (const auto target :
         {Target::All, Target::Others, Target::OthersBuffered, Target::MasterClient}) {
        // The literal is split before "A" because A is a hex digit and would be read as part of
        // \xa1. The length 5 counts the header 0x95, kind, view, string header and letter; the
        // target byte and a one-element array holding 5 follow.
        const std::string first_level = std::string("\x95\x0d\x01\xa1"
                                                    "A",
                                                    5) +
                                        static_cast<char>(target) + std::string("\x91\x05", 2);
        EXPECT_EQ(wire::encode(wire::ClientMessage{wire::Rpc{1, "A", target, {5}}}), first_level)
            << int(target);
        // The other direction: a frame of five elements must still decode, with the player left at
        // 0.
        const auto old = decoded_rpc(first_level);
        EXPECT_EQ(old.target, target);
        EXPECT_EQ(old.to, 0) << "no field, no player";
        EXPECT_EQ(old.params, net::Params{5});
    }
}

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
        // Seven elements are the wrong shape for a call, hence Malformed, while the frames above
        // have a permitted length but contents that do not fit together, hence InvalidValue.
        wire::decode_client(std::string("\x97\x0d\x01\xa1"
                                        "A\x04\x90\x02\x03",
                                        9));
        ADD_FAILURE() << "a field after the player";
    } catch (const wire::ProtocolError& e) {
        EXPECT_EQ(e.code, ErrorCode::Malformed);
    }
}

// A bare connection to the in-process server: it sends what the test gives it and keeps what the
// server wrote to it.
struct Raw {
    std::shared_ptr<server::MemoryConnection> connection;
    std::vector<wire::ServerMessage> heard;
    void send(const wire::ClientMessage& m) { connection->send(wire::encode(m)); }
    // The calls it received, as "name from actor".
    std::vector<std::string> calls() const {
        // Keeps the order of arrival, which the tests on kept calls compare, and skips every
        // message that is not a call.
        std::vector<std::string> c;
        for (const auto& m : heard)
            if (const auto* e = std::get_if<wire::RpcEvent>(&m))
                c.push_back(e->name + " from " + std::to_string(e->sender));
        return c;
    }
    // Gives copies in order of arrival, so what a test takes from here outlives a later
    // forget_all().
    template <class T> std::vector<T> all() const {
        std::vector<T> found;
        for (const auto& m : heard)
            if (const auto* t = std::get_if<T>(&m)) found.push_back(*t);
        return found;
    }
};

class ToPlayer : public InProcess {
protected:
    explicit ToPlayer(server::Config config = memory_config()) : InProcess(config) {}
    // Greeted at `level` (0: the first level's hello, without one).
    Raw& raw(std::int32_t level = wire::protocol_level) {
        // On the heap, because the message callback keeps a reference to this Raw and raws_ may
        // move its elements when it grows.
        raws_.push_back(std::make_unique<Raw>());
        auto& r = *raws_.back();
        server::MemoryPeer peer;
        // One frame can hold several messages; each is stored by itself, so tests count messages
        // and not frames.
        peer.message = [&r](std::string_view m) {
            for (auto& msg : wire::decode_server_frame(m))
                r.heard.push_back(std::move(msg));
        };
        peer.closed = [](bool) {};
        r.connection = server_.connect(std::move(peer));
        r.send(wire::Hello{"v1.7.3", "raw", level});
        settle();
        return r;
    }
    // In room "t", joined after those before it.
    Raw& seated(std::int32_t level = wire::protocol_level) {
        // Each join is settled before the next connection is made, so the first three seats of a
        // fresh room are actors 1, 2 and 3. The tests rely on these numbers.
        auto& r = raw(level);
        r.send(wire::JoinOrCreate{"t", {4, true, true}});
        settle();
        EXPECT_EQ(r.all<wire::JoinedRoom>().size(), 1u);
        return r;
    }
    static wire::Rpc to(std::int32_t actor, std::string name) {
        return wire::Rpc{0, std::move(name), Target::Player, {}, actor};
    }
    // Drops what was heard but leaves connections and seats alone. Anything needed from the
    // joining, such as an actor number or a ticket, must be read before this.
    void forget_all() {
        for (auto& r : raws_)
            r->heard.clear();
    }

    std::vector<std::unique_ptr<Raw>> raws_;
};

using Strings = std::vector<std::string>;

TEST_F(ToPlayer, TheRoomHandsACallToOnePlayerToHimAloneWhoeverSendsIt) {
    // The braces evaluate from left to right, so index i is actor i + 1.
    std::vector<Raw*> seats{&seated(), &seated(), &seated()};
    // All nine pairs, a call to oneself included. With from 0 and at 2, only seats[2] may hear
    // "Probe from 1" and the other two nothing.
    for (int from = 0; from < 3; ++from) {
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
    // Leaving gives the seat up at once, unlike a dropped connection, whose seat is held for a
    // return.
    seats[1]->send(wire::LeaveRoom{});
    settle();
    forget_all();
    // Actor 2 was here and left, 9 never joined, and 0 and -1 are no actor's number; all four must
    // get the same refusal.
    for (const auto actor : {2, 9, 0, -1}) {
        seats[0]->send(to(actor, "Lost"));
        settle();
        const auto failed = seats[0]->all<wire::OpFailed>();
        ASSERT_EQ(failed.size(), 1u) << "to actor " << actor;
        EXPECT_EQ(failed[0].op, wire::Kind::Rpc);
        EXPECT_EQ(failed[0].code, ErrorCode::InvalidValue);
        EXPECT_EQ(failed[0].text, "call \"Lost\" to player " + std::to_string(actor) +
                                      ": no such player in the room; nobody got it");
        // The one who left is checked too: his connection is still open but must get nothing.
        for (auto* r : seats)
            EXPECT_TRUE(r->calls().empty()) << "to actor " << actor;
        forget_all();
    }
    seats[0]->send(wire::Rpc{0, "Still", Target::Others, {}});
    settle();
    EXPECT_EQ(seats[2]->calls(), Strings{"Still from 1"}) << "the sender plays on";
}

TEST_F(ToPlayer, AConnectionThatGreetedAtTheFirstLevelMayNotSendIt) {
    auto& second = seated();
    // Level 0 sends a hello without a level and 1 names the first one; both must be treated alike.
    for (const auto level : {0, 1}) {
        auto& first = seated(level);
        // Read from the join and not assumed, since this is the second seat taken in the same room
        // on the second pass.
        const auto first_actor = first.all<wire::JoinedRoom>().at(0).local_actor;
        forget_all();
        first.send(to(1, "Old"));
        settle();
        const auto failed = first.all<wire::OpFailed>();
        ASSERT_EQ(failed.size(), 1u) << "level " << level;
        EXPECT_EQ(failed[0].op, wire::Kind::Rpc);
        // InvalidOperation and not InvalidValue: actor 1 is in the room, so it is the sender's
        // level that is refused and not the receiver.
        EXPECT_EQ(failed[0].code, ErrorCode::InvalidOperation);
        EXPECT_TRUE(second.calls().empty()) << "level " << level;
        EXPECT_TRUE(first.calls().empty()) << "level " << level;
        // It is still a receiver like any other.
        second.send(to(first_actor, "ToOld"));
        settle();
        EXPECT_EQ(first.calls(), Strings{"ToOld from 1"}) << "level " << level;
        // Gives the seat up, so that the next level again meets only actor 1 in the room.
        first.send(wire::LeaveRoom{});
        settle();
    }
}

TEST_F(ToPlayer, ACallToADroppedPlayerWaitsForHimInOrderWithTheOtherCallsKeptForHim) {
    auto& anna = seated();
    auto& ben = seated();
    auto& carl = seated();
    // The ticket proves the right to the seat when ben comes back on another connection, and
    // forget_all() below would erase it.
    const auto ticket = ben.all<wire::RoomTicket>().at(0).token;
    // Dropped without LeaveRoom, so the room keeps actor 2 and collects calls for him.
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
    EXPECT_EQ(carl.calls(), (Strings{"A1 from 1", "ToCarl from 1", "A2 from 1"}));
    EXPECT_TRUE(anna.all<wire::OpFailed>().empty()) << "he is still in the room";

    auto& back = raw();
    // A new connection takes over seat 2 with ben's ticket; it never joined by name.
    back.send(wire::RejoinRoom{"t", 2, ticket, -1});
    settle();
    ASSERT_EQ(back.all<wire::JoinedRoom>().size(), 1u);
    // Calls to the others and calls to him alone come back as one sequence in the order the room
    // took them. "ToCarl" is missing because it was for actor 3.
    EXPECT_EQ(back.calls(),
              (Strings{"A1 from 1", "ToBen from 1", "CarlToBen from 3", "A2 from 1"}));
    EXPECT_TRUE(anna.calls().empty());
}

class ToPlayerSmallKeep : public ToPlayer {
protected:
    // Static, since it runs to make the base's argument, before this object is built. The limit of
    // 3 lets four calls reach the edge.
    static server::Config small() {
        auto c = memory_config();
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
    // Exactly as many as may be kept, so the seat must survive them.
    for (int i = 0; i < 3; ++i)
        anna.send(to(2, "ToBen"));
    settle();
    EXPECT_TRUE(anna.all<wire::PlayerLeft>().empty()) << "three are kept";
    // The fourth call exceeds the limit: ben's seat is given up, and anna hears once that actor 2
    // left.
    anna.send(to(2, "ToBen"));
    settle();
    ASSERT_EQ(anna.all<wire::PlayerLeft>().size(), 1u);
    EXPECT_EQ(anna.all<wire::PlayerLeft>()[0].actor, 2);
    // The same call now meets an empty seat and is refused like one to any absent player.
    anna.send(to(2, "ToBen"));
    settle();
    EXPECT_EQ(anna.all<wire::OpFailed>().size(), 1u) << "gone now: refused";
}

} // namespace
} // namespace nettest
