// Remote calls, buffered calls, properties, scene loading and network views over real sockets.
#include "harness.hpp"

#include <map>

namespace nettest {
namespace {

using net::Target;

// Fixture whose helper fills a room in a known order, so tests can refer to players by index and
// rely on index 0 being the master.
class Calls : public NetTest {
protected:
    // n players in one room, in join order.
    std::vector<Peer*> room(int n, const std::string& name = "r") {
        std::vector<Peer*> ps;
        for (int i = 0; i < n; ++i) {
            // (GCC 12 at -O3 warns falsely about "p" + std::to_string(...).)
            std::string nickname = "p";
            nickname += std::to_string(i + 1);
            ps.push_back(&peer(nickname));
            // The first player creates the room and the others find it by name. It has four seats,
            // so n may not exceed 4.
            ps.back()->client.join_or_create_room(name, {4, true, true});
            // Settling after every join is what fixes the order. EXPECT is used because a fatal
            // assertion needs a function that returns void.
            EXPECT_TRUE(settle());
        }
        return ps;
    }
};

TEST_F(Calls, EachTargetReachesExactlyWhomItNames) {
    struct Case {
        Target target;
        int sender;
        std::vector<int> reached;
    };
    // p1 is the master.
    const std::vector<Case> cases = {
        {Target::All, 1, {0, 1, 2}},         {Target::Others, 1, {0, 2}},
        {Target::OthersBuffered, 1, {0, 2}}, {Target::MasterClient, 1, {0}},
        {Target::MasterClient, 0, {0}},      {Target::All, 0, {0, 1, 2}},
    };
    auto ps = room(3);
    // All rows share one room, so the call logs are emptied before each send. The buffered row
    // adds nothing to later ones, as nobody joins afterwards.
    for (const auto& c : cases) {
        for (auto* p : ps)
            p->rec.calls.clear();
        ps[c.sender]->client.rpc("Probe", c.target, {7});
        ASSERT_TRUE(settle());
        for (int i = 0; i < 3; ++i) {
            // Every player is checked, not just those named, so a call that reaches one peer too
            // many fails as surely as a lost one.
            const bool expected =
                std::find(c.reached.begin(), c.reached.end(), i) != c.reached.end();
            ASSERT_EQ(ps[i]->rec.calls.size(), expected ? 1u : 0u)
                << "target " << int(c.target) << " from p" << c.sender + 1 << " at p" << i + 1;
            if (expected) {
                EXPECT_EQ(ps[i]->rec.calls[0].sender, ps[c.sender]->client.local_player())
                    << "stamped by the server";
            }
        }
    }
}

TEST_F(Calls, ParametersOfEveryKindArriveIntact) {
    auto ps = room(2);
    const net::Params params{std::int32_t{-5},
                             true,
                             std::string("Zäler 2\\3"),
                             std::vector<std::int32_t>{1, -1, 31},
                             net::PlayerRef{ps[0]->client.local_player()},
                             net::PlayerRef{},
                             std::int32_t{INT32_MAX}};
    ps[0]->client.rpc("PlayAnim", Target::Others, params);
    ASSERT_TRUE(settle());
    ASSERT_EQ(ps[1]->rec.calls.size(), 1u);
    // Compares the whole list, so the type of each parameter counts as well as its value,
    // including the empty player reference and the largest 32-bit integer.
    EXPECT_EQ(ps[1]->rec.calls[0].params, params);
}

TEST_F(Calls, BufferedCallsReachALateJoinerAndVanishWithTheirSender) {
    auto ps = room(2);
    // Settled in between: the order of two senders is whatever the room saw first.
    ps[0]->client.rpc("SetOpponentName", Target::OthersBuffered, {std::string("p1")});
    ASSERT_TRUE(settle());
    ps[1]->client.rpc("NextPlayerReady", Target::OthersBuffered);
    ASSERT_TRUE(settle());
    ps[0]->client.rpc("Newround", Target::Others); // not kept
    ps[0]->client.rpc("PlayAnim", Target::OthersBuffered, {1});
    ASSERT_TRUE(settle());

    auto& late = peer("late");
    late.client.join_room("r");
    ASSERT_TRUE(settle());
    // The replay follows the order in which the room saw the calls, across both senders.
    // "Newround" is missing because its target was not buffered.
    EXPECT_EQ(late.call_names(),
              (std::vector<std::string>{"SetOpponentName", "NextPlayerReady", "PlayAnim"}));
    // A replayed call still carries its first sender, not the server or the master.
    EXPECT_EQ(late.rec.calls[1].sender, ps[1]->client.local_player());

    ps[1]->client.leave_room();
    ASSERT_TRUE(settle());
    auto& later = peer("later");
    later.client.join_room("r");
    ASSERT_TRUE(settle());
    EXPECT_EQ(later.call_names(), (std::vector<std::string>{"SetOpponentName", "PlayAnim"}))
        << "the calls of a player who left are gone";
}

TEST_F(Calls, OrderPerSenderHoldsUnderLoad) {
    auto ps = room(4);
    constexpr int per_sender = 200; // with the properties, within the server's burst allowance
    // Each sender makes 200 calls and sets its property at every tenth, which is 20 times. The
    // last is at i = 190, hence the "190" expected at the end.
    for (int i = 0; i < per_sender; ++i)
        for (int s = 0; s < 4; ++s) {
            ps[s]->client.rpc("Seq", Target::Others, {i});
            if (i % 10 == 0) ps[s]->client.set_local_properties({{"Points", std::to_string(i)}});
        }
    ASSERT_TRUE(settle(std::chrono::seconds(20)));
    for (int r = 0; r < 4; ++r) {
        // Holds the next number expected from each actor, and a new entry starts at 0. Order is
        // checked per sender only, since calls of different senders may interleave freely.
        std::map<std::int32_t, int> next;
        for (const auto& c : ps[r]->rec.calls) {
            const int got = std::get<std::int32_t>(c.params.at(0));
            EXPECT_EQ(got, next[c.sender.actor]++)
                << "receiver p" << r + 1 << " from actor " << c.sender.actor;
        }
        // Three other senders with 200 calls each make 600. The loop above would not notice calls
        // missing at the end, but this count does.
        EXPECT_EQ(ps[r]->rec.calls.size(), 3u * per_sender);
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(ps[r]->client.player(ps[s]->client.local_player())->property("Points"),
                      "190");
    }
}

TEST_F(Calls, APropertySetBeforeACallIsThereWhenTheCallArrives) {
    auto ps = room(2);
    std::string seen;
    // Both views use the id 1, which is how a call sent through the one finds its handler on the
    // other client.
    net::NetworkView view_a(ps[0]->client, 1), view_b(ps[1]->client, 1);
    const auto sender = ps[0]->client.local_player();
    view_b.bind("SetOpponentName",
                [&](const net::RpcCall&) { seen = ps[1]->client.player(sender)->property("PLN"); });
    // The property, the call and the second property are sent without settling in between. The
    // handler reads the value when the call arrives, so "1" proves that neither change moved past
    // the call.
    ps[0]->client.set_local_properties({{"PLN", "1"}});
    view_a.rpc("SetOpponentName", Target::Others);
    ps[0]->client.set_local_properties({{"PLN", "2"}});
    ASSERT_TRUE(settle());
    EXPECT_EQ(seen, "1");
    EXPECT_EQ(ps[1]->client.player(sender)->property("PLN"), "2");
}

TEST_F(Calls, OnlyTheMasterMayChangeAnotherPlayersProperties) {
    auto ps = room(2);
    const auto master = ps[0]->client.local_player();
    const auto other = ps[1]->client.local_player();
    EXPECT_FALSE(ps[1]->client.set_player_properties(master, {{"PLN", "4"}}))
        << "refused before sending";
    EXPECT_TRUE(ps[0]->client.set_player_properties(other, {{"PLN", "2"}}));
    EXPECT_TRUE(ps[1]->client.set_local_properties({{"WantStart", "1"}}));
    ASSERT_TRUE(settle());
    // Checked on both clients, so the changes have reached the one who made them as well. The two
    // keys came from different players and stand side by side: setting one does not clear the
    // other.
    for (auto* p : ps) {
        EXPECT_EQ(p->client.player(other)->property("PLN"), "2");
        EXPECT_EQ(p->client.player(other)->property("WantStart"), "1");
        EXPECT_EQ(p->client.player(master)->property("PLN"), "");
    }
}

TEST_F(Calls, ServerRefusesANonMasterChangingAnotherPlayersProperty) {
    auto ps = room(1);
    // The client library refuses such a change before sending it, so a raw connection is needed to
    // put the server's own check to the test.
    RawPeer raw(port_);
    raw.hello();
    raw.send(net::wire::encode(net::wire::ClientMessage{net::wire::JoinRoom{"r"}}));
    bool joined = false;
    // Other messages may come before the answer to the join, so up to three are read until it
    // turns up.
    for (int i = 0; i < 3 && !joined; ++i)
        if (auto m = raw.next()) joined = std::holds_alternative<net::wire::JoinedRoom>(*m);
    ASSERT_TRUE(joined);
    const auto master = ps[0]->client.local_player();
    raw.send(net::wire::encode(
        net::wire::ClientMessage{net::wire::SetProperties{master.actor, {{"PLN", "9"}}}}));
    std::optional<net::wire::Error> refused;
    // Skips up to five messages of other kinds while looking for the error.
    for (int i = 0; i < 5 && !refused; ++i)
        if (auto m = raw.next())
            if (auto* e = std::get_if<net::wire::Error>(&*m)) refused = *e;
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, net::ErrorCode::NotAllowed);
    ASSERT_TRUE(settle());
    EXPECT_EQ(ps[0]->client.player(master)->property("PLN"), "");
    EXPECT_FALSE(raw.closed()) << "a refused change is not a reason to cut the client off";
}

TEST_F(Calls, MasterSceneLoadReachesEveryPeerAndHoldsCallsUntilReady) {
    auto ps = room(3);
    ps[0]->client.close_room();
    ps[0]->client.load_scene(1);
    // Target::All includes the master itself, whose own copy is held back like the others while
    // its scene loads.
    ps[0]->client.rpc("NextPlayerReady", Target::All);
    // A held call keeps settle from returning: it gives up at its limit.
    EXPECT_FALSE(settle(std::chrono::milliseconds(500)));
    for (auto* p : ps) {
        EXPECT_EQ(p->rec.scenes, std::vector<int>{1});
        EXPECT_TRUE(p->client.loading_scene());
        EXPECT_TRUE(p->client.busy());
        EXPECT_TRUE(p->rec.calls.empty()) << "held while the scene loads";
    }
    for (auto* p : ps)
        p->client.scene_loaded();
    ASSERT_TRUE(settle());
    for (auto* p : ps)
        EXPECT_EQ(p->call_names(), std::vector<std::string>{"NextPlayerReady"});

    // A peer that is not the master loads only itself.
    ps[1]->client.load_scene(0);
    // No call is held this time, so settle succeeds although this peer has not yet reported its
    // scene as loaded.
    ASSERT_TRUE(settle());
    EXPECT_EQ(ps[1]->rec.scenes, (std::vector<int>{1, 0}));
    EXPECT_EQ(ps[2]->rec.scenes, std::vector<int>{1});
    ps[1]->client.scene_loaded();
}

TEST_F(Calls, NetworkViewsRouteACallToTheSameObjectOnEveryPeer) {
    auto ps = room(2);
    std::vector<std::string> table_log, player_log;
    // Filled in the order p1 view 1, p1 view 2, p2 view 1, p2 view 2, so indexes 0 and 1 below
    // both send as p1.
    std::vector<std::unique_ptr<net::NetworkView>> views;
    for (auto* p : ps) {
        views.push_back(std::make_unique<net::NetworkView>(p->client, 1));
        views.back()->bind("EndroundRPC",
                           [&](const net::RpcCall&) { table_log.push_back("table"); });
        views.push_back(std::make_unique<net::NetworkView>(p->client, 2));
        views.back()->bind("ShowKnock",
                           [&](const net::RpcCall&) { player_log.push_back("player"); });
    }
    views[0]->rpc("EndroundRPC", Target::All);
    views[1]->rpc("ShowKnock", Target::Others);
    views[1]->rpc("Unbound", Target::Others);
    ASSERT_TRUE(settle());
    // Target::All runs the handler on both peers, and Target::Others only on p2, which leaves one
    // entry in the other log.
    EXPECT_EQ(table_log.size(), 2u);
    EXPECT_EQ(player_log.size(), 1u);
    ASSERT_EQ(ps[1]->rec.calls.size(), 1u) << "a call no view binds reaches on_rpc";
    EXPECT_EQ(ps[1]->rec.calls[0].view, 2);
    // The view with id 1 on this client is still alive in the list above, and a second one with
    // the same id is refused.
    EXPECT_THROW(net::NetworkView(ps[0]->client, 1), std::invalid_argument);
}

} // namespace
} // namespace nettest
