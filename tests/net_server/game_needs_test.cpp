// What the online game relies on: calls to all run at once on their sender, settle waits for
// messages held by a scene load, calls for a view not built yet wait for it, calls to the master
// follow the master when he leaves, and the app's one session hands callbacks to the screen
// listening.
#include "harness.hpp"
#include "net/session.hpp"

#include <algorithm>

namespace nettest {
namespace {

using net::Target;

// Recorded events name players by actor number, so expected strings are built from it. In a fresh
// room the first to join has number 1, which is why some tests write "from 1" outright.
std::string actor_text(const net::Client& c) {
    return std::to_string(c.local_player().actor);
}

class GameNeeds : public NetTest {
protected:
    // n players in one room, in join order, each logging its calls in order with the rest.
    std::vector<Peer*> room(int n, const std::string& name = "r") {
        // The position in the vector is the join order: ps[0] creates the room and is its master,
        // and ps[1] is next in line when he leaves. The tests index by these roles.
        std::vector<Peer*> ps;
        for (int i = 0; i < n; ++i) {
            std::string nickname = "p";
            nickname += std::to_string(i + 1);
            ps.push_back(&peer(nickname));
            ps.back()->rec.log_calls = true;
            ps.back()->client.join_or_create_room(name, {4, true, true});
            // Settling after each join fixes the order. Without it two joins could be under way at
            // once, and neither the master nor the actor numbers would be certain.
            EXPECT_TRUE(settle());
        }
        return ps;
    }
    // A view of id `id` on the peer whose bound calls log "view NAME from ACTOR".
    static std::unique_ptr<net::NetworkView> view(Peer& p, std::int32_t id,
                                                  std::initializer_list<const char*> names) {
        // The handlers keep a reference to the peer, so the peer must outlive the view. The name
        // is copied into the handler as a string. Binding the same name again later replaces the
        // logging handler, which several tests use.
        auto v = std::make_unique<net::NetworkView>(p.client, id);
        for (const char* name : names)
            v->bind(name, [&p, n = std::string(name)](const net::RpcCall& c) {
                p.rec.events.push_back("view " + n + " from " + std::to_string(c.sender.actor));
            });
        return v;
    }
    // Keeps the calls in their recorded order and drops everything else, such as property changes
    // and players entering. Tests can then compare the whole list exactly, which catches doubled
    // or misplaced calls as well as absent ones.
    static std::vector<std::string> calls_in(const Peer& p) {
        std::vector<std::string> out;
        std::copy_if(
            p.rec.events.begin(), p.rec.events.end(), std::back_inserter(out),
            [](const std::string& e) { return e.starts_with("view ") || e.starts_with("rpc "); });
        return out;
    }
};

// Each case sends one call and looks twice: right after rpc() returns, when just the sender may
// have run it, and after settling, when each of the three peers must show it exactly once.
TEST_F(GameNeeds, AllRunsOnTheSenderInsideTheCallAndReachesEveryOtherPeerOnce) {
    auto ps = room(3);
    std::vector<std::unique_ptr<net::NetworkView>> views;
    for (auto* p : ps)
        views.push_back(view(*p, 1, {"WantStart"}));
    struct Case {
        int sender;
        bool through_view;
        std::string expected; // without " from ACTOR"
    };
    // The sender is an index into ps, so 0 is the master. The last case goes through view 1 with a
    // name that view() did not bind, which must fall back to on_rpc instead of being lost.
    const std::vector<Case> cases = {
        {1, true, "view WantStart"},    // a view's bound handler
        {0, true, "view WantStart"},    // the master's own
        {2, false, "rpc WantStart"},    // no view: on_rpc
        {1, true, "rpc GameEndOption"}, // the view binds no handler for it: on_rpc
    };
    for (const auto& c : cases) {
        for (auto* p : ps)
            p->rec.events.clear();
        // The call's name is whatever follows the space: "view WantStart" gives "WantStart".
        const std::string name = c.expected.substr(c.expected.find(' ') + 1);
        auto& sender = *ps[c.sender];
        // Bound handlers log who sent the call, while on_rpc logs the name alone. With sender 1
        // the first case expects "view WantStart from 2", and the third expects plain "rpc
        // WantStart".
        const std::string want =
            c.expected +
            (c.expected.starts_with("view") ? " from " + actor_text(sender.client) : std::string());
        if (c.through_view)
            views[c.sender]->rpc(name, Target::All, {std::int32_t{1}});
        else
            sender.client.rpc(name, Target::All, {std::int32_t{1}});
        ASSERT_EQ(calls_in(sender), std::vector<std::string>{want})
            << "ran inside rpc(), before any pump";
        // The "rpc" events carry no sender, so it is checked on the recorded call. That call keeps
        // view id 1 when it was sent through the view, even though no handler there took it, and
        // has 0 when the client sent it directly.
        if (!c.expected.starts_with("view")) {
            EXPECT_EQ(sender.rec.calls.back().sender, sender.client.local_player());
            EXPECT_EQ(sender.rec.calls.back().view, c.through_view ? 1 : 0);
        }
        // The sender is compared again after this, with the same single entry expected. A copy
        // coming back to him from the server would show up as a second one.
        ASSERT_TRUE(settle());
        for (auto* p : ps)
            EXPECT_EQ(calls_in(*p), std::vector<std::string>{want})
                << "sender p" << c.sender + 1 << ": exactly once at " << p->client.nickname();
    }
}

// Mixes calls that run locally at once with calls meant for the others, buffered and not, and
// sends one from inside a handler. The receivers must see them in the order in which rpc() was
// called.
TEST_F(GameNeeds, AllKeepsTheSendersOrderOnTheOthers) {
    auto ps = room(3);
    std::vector<std::unique_ptr<net::NetworkView>> views;
    for (auto* p : ps)
        views.push_back(view(*p, 1, {"a", "b", "b2", "c", "d"}));
    // What the sender's handler sends in turn comes after the call on every peer.
    views[0]->bind("b", [&](const net::RpcCall&) {
        // This handler replaces the logging one on the sender's view alone, so his entry reads
        // "view b" without a sender. The call "b" has to be on its way before its local handler
        // runs, or the others would receive "b2" ahead of it.
        ps[0]->rec.events.push_back("view b");
        views[0]->rpc("b2", Target::Others);
    });
    views[0]->rpc("a", Target::Others);
    views[0]->rpc("b", Target::All);
    views[0]->rpc("c", Target::OthersBuffered);
    views[0]->rpc("d", Target::All);
    // Only "b" and "d" went to all, so "a", "b2" and "c" are absent here. The same list after
    // settling shows that nothing came back to the sender later.
    EXPECT_EQ(calls_in(*ps[0]), (std::vector<std::string>{"view b", "view d from 1"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(calls_in(*ps[0]), (std::vector<std::string>{"view b", "view d from 1"}));
    for (int i : {1, 2})
        EXPECT_EQ(calls_in(*ps[i]),
                  (std::vector<std::string>{"view a from 1", "view b from 1", "view b2 from 1",
                                            "view c from 1", "view d from 1"}));
}

// The immediate local run of a call to all depends on being in a room. Outside one the call is
// dropped on the sender too, so nothing may be recorded.
TEST_F(GameNeeds, AllOutsideARoomRunsNowhere) {
    auto& p = peer("alone");
    p.rec.log_calls = true;
    p.client.rpc("WantStart", Target::All);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(p.rec.calls.empty());
}

// Covers both sides of a load: messages arriving at a peer who is loading, and a call to all sent
// by a peer who is loading himself. Both wait until scene_loaded().
TEST_F(GameNeeds, MessagesHeldForASceneLoadKeepSettleFromReturning) {
    auto ps = room(2);
    ps[1]->client.load_scene(3); // not the master: loads only itself
    ASSERT_TRUE(settle()) << "a load with nothing held is no reason to wait";
    ASSERT_TRUE(ps[1]->client.loading_scene());
    // The call and the property change are sent in this order so that the end of the test can
    // check it: after the load the call is delivered first and "properties" is the last event.
    ps[0]->client.rpc("PlayAnim", Target::Others, {std::int32_t{4}});
    ps[0]->client.set_local_properties({{"PLN", "1"}});
    // The settle gives up at its limit: the call is held, not delivered.
    EXPECT_FALSE(settle(std::chrono::milliseconds(500)));
    // The side that holds messages is the busy one. The sender has nothing left to do, so the
    // failed settle is down to the receiver alone.
    EXPECT_TRUE(ps[1]->client.busy());
    EXPECT_FALSE(ps[0]->client.busy());
    EXPECT_TRUE(calls_in(*ps[1]).empty());
    ps[1]->client.scene_loaded();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(ps[1]->client.busy());
    EXPECT_EQ(calls_in(*ps[1]), std::vector<std::string>{"rpc PlayAnim"});
    EXPECT_EQ(ps[1]->rec.events.back(), "properties " + actor_text(ps[0]->client));

    // A call to all sent by a client whose own scene load is under way waits for it too, so
    // that it reaches the new scene.
    for (auto* p : ps)
        p->rec.events.clear();
    // ps[0] is the master, so his load reaches ps[1] as well, and both must report scene_loaded()
    // below. The call does not run inside rpc() this time, as it otherwise would on its sender.
    ps[0]->client.load_scene(2);
    ps[0]->client.rpc("NextPlayerReady", Target::All);
    EXPECT_TRUE(calls_in(*ps[0]).empty());
    EXPECT_FALSE(settle(std::chrono::milliseconds(500)));
    EXPECT_TRUE(calls_in(*ps[0]).empty());
    for (auto* p : ps)
        p->client.scene_loaded();
    ASSERT_TRUE(settle());
    for (auto* p : ps)
        EXPECT_EQ(calls_in(*p), std::vector<std::string>{"rpc NextPlayerReady"});
}

// The hold works like a gate in the queue: the first call for view 7 stops delivery, and whatever
// arrives afterwards lines up behind it, whether or not it concerns that view.
TEST_F(GameNeeds, CallsForAViewNotBuiltYetWaitForItWithEverythingAfterThem) {
    auto ps = room(2);
    auto& late = *ps[1];
    // The hold is announced before anything is sent to view 7. A call for a view that is neither
    // built nor announced goes straight to on_rpc, as "Stray" for view 9 shows.
    late.client.hold_calls_for_view(7);
    const std::string from = " from " + actor_text(ps[0]->client);
    // A view nobody holds for goes to on_rpc as ever, and holds nothing up.
    ps[0]->client.rpc("Stray", Target::Others, {}, 9);
    ASSERT_TRUE(settle());
    EXPECT_EQ(calls_in(late), std::vector<std::string>{"rpc Stray"});
    EXPECT_FALSE(late.client.holding());
    late.rec.events.clear();

    // A start value that differs from the empty string tells a handler that never ran from one
    // that ran before the property was set.
    std::string pln_seen = "unset";
    // Five messages end up in the queue, in this order: the call, the property change, the second
    // call, "Stray", and the entry of the third player. The exact list further down repeats that
    // order.
    ps[0]->client.rpc("SetOpponentName", Target::Others, {std::string("p1")}, 7);
    ps[0]->client.set_local_properties({{"PLN", "1"}});
    ps[0]->client.rpc("PlayAnim", Target::OthersBuffered, {std::int32_t{5}}, 7);
    ps[0]->client.rpc("Stray", Target::Others, {}, 9);
    ASSERT_TRUE(settle()) << "calls held for a missing view do not keep settle waiting";
    auto& third = peer("p3");
    third.client.join_room("r");
    ASSERT_TRUE(settle());

    EXPECT_TRUE(late.client.holding());
    EXPECT_FALSE(late.client.busy());
    EXPECT_TRUE(late.rec.events.empty()) << "nothing after the first held call is delivered";
    EXPECT_EQ(late.client.player(ps[0]->client.local_player())->property("PLN"), "")
        << "the property change waits behind the call";
    EXPECT_EQ(late.client.players().size(), 2u) << "so does the player who came in";

    auto table = view(late, 7, {"SetOpponentName", "PlayAnim"});
    // Replaces the logging handler so that the property can be read at the very moment the call
    // runs. Reading it after settling would show the later value and prove nothing about order.
    table->bind("SetOpponentName", [&](const net::RpcCall&) {
        late.rec.events.push_back("view SetOpponentName" + from);
        pln_seen = late.client.player(ps[0]->client.local_player())->property("PLN");
    });
    EXPECT_FALSE(late.client.holding()) << "its view is there";
    EXPECT_TRUE(late.client.busy()) << "the next pump delivers";
    EXPECT_TRUE(late.rec.events.empty()) << "constructing the view delivers nothing by itself";
    ASSERT_TRUE(settle());
    EXPECT_EQ(late.rec.events, (std::vector<std::string>{"view SetOpponentName" + from,
                                                         "properties " + actor_text(ps[0]->client),
                                                         "view PlayAnim" + from, "rpc Stray",
                                                         "entered " + actor_text(third.client)}));
    EXPECT_EQ(pln_seen, "") << "the call ran before the property change that followed it";
    EXPECT_EQ(late.client.players().size(), 3u);

    // Once the view is there nothing is held for it.
    ps[0]->client.rpc("PlayAnim", Target::Others, {std::int32_t{6}}, 7);
    ASSERT_TRUE(settle());
    EXPECT_EQ(late.rec.events.back(), "view PlayAnim" + from);
}

// The view is never built here, so the hold ends another way. The held messages must still come
// out in order, the call through on_rpc, and ahead of any event that the ending itself causes.
TEST_F(GameNeeds, AHoldEndsWithTheRoomTheConnectionOrWhenAskedAndLosesNothing) {
    enum class End { LeaveRoom, Disconnect, StopHolding };
    struct Case {
        End end;
        std::vector<std::string> after; // what follows the held messages
    };
    const std::vector<Case> cases = {
        {End::LeaveRoom, {"left room"}},
        {End::Disconnect, {"left room", "disconnected"}},
        {End::StopHolding, {}},
    };
    int round = 0;
    for (const auto& c : cases) {
        // Each round gets a room name of its own, so leftovers of an earlier round cannot mix in.
        // The counter has already moved on when the failure message prints it, so that message
        // counts from 1.
        const std::string room_name = "end" + std::to_string(round++);
        auto ps = room(2, room_name);
        auto& late = *ps[1];
        late.client.hold_calls_for_view(7);
        // Drops what joining recorded, so the list compared at the end starts with the held
        // messages.
        late.rec.events.clear();
        ps[0]->client.rpc("PlayAnim", Target::Others, {}, 7);
        ps[0]->client.set_local_properties({{"PLN", "1"}});
        ASSERT_TRUE(settle());
        ASSERT_TRUE(late.client.holding());
        ASSERT_TRUE(late.rec.events.empty());
        switch (c.end) {
        case End::LeaveRoom:
            late.client.leave_room();
            break;
        case End::Disconnect:
            late.client.disconnect();
            break;
        case End::StopHolding:
            late.client.stop_holding_calls_for_view(7);
            break;
        }
        ASSERT_TRUE(settle());
        // With LeaveRoom the full list is the call, the property change, then "left room". The two
        // held messages come first in all three cases, and just the tail differs.
        std::vector<std::string> expected{"rpc PlayAnim",
                                          "properties " + actor_text(ps[0]->client)};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(late.rec.events, expected) << "case " << round;
        EXPECT_FALSE(late.client.holding());
        for (auto* p : ps)
            p->client.disconnect();
        ASSERT_TRUE(settle());
    }
}

// The scene is what builds the missing view, so a load waiting behind the held call would wait for
// ever. The load therefore has to overtake the call, while the call itself stays held until the
// scene is ready.
TEST_F(GameNeeds, ASceneLoadPassesTheHoldItIsToEnd) {
    // The peer loads the scene itself, or the master's load reaches it, after the held call.
    for (const bool by_master : {false, true}) {
        auto ps = room(2, by_master ? "master-load" : "own-load");
        auto& late = *ps[1];
        late.client.hold_calls_for_view(7);
        ps[0]->client.rpc("SetOpponentName", Target::Others, {}, 7);
        ASSERT_TRUE(settle());
        ASSERT_TRUE(late.client.holding());
        if (by_master)
            ps[0]->client.load_scene(1);
        else
            late.client.load_scene(1);
        ASSERT_TRUE(settle());
        EXPECT_EQ(late.rec.scenes, std::vector<int>{1});
        ASSERT_TRUE(late.client.loading_scene());
        // What the scene's loading builds.
        auto table = view(late, 7, {"SetOpponentName"});
        EXPECT_TRUE(calls_in(late).empty()) << "still held: the scene is not loaded yet";
        late.client.scene_loaded();
        // When the master started the load he is loading too and has to report its end himself. In
        // the other round he loaded nothing.
        if (by_master) ps[0]->client.scene_loaded();
        ASSERT_TRUE(settle());
        EXPECT_EQ(calls_in(late), std::vector<std::string>{"view SetOpponentName from " +
                                                           actor_text(ps[0]->client)});
        for (auto* p : ps)
            p->client.disconnect();
        ASSERT_TRUE(settle());
    }
}

// Sends to the master once the change of master is known to the remaining players, and counts who
// ran the call. In the last two cases the sender is the new master himself, so the call must also
// work when addressed to its own sender.
TEST_F(GameNeeds, ACallToTheMasterSentAfterHeLeftReachesTheNewMaster) {
    enum class Departure { LeaveRoom, Disconnect };
    struct Case {
        int players;
        Departure departure;
        int sender; // sends after the departure reached the server
    };
    const std::vector<Case> cases = {
        {3, Departure::LeaveRoom, 2},
        {3, Departure::Disconnect, 2},
        {3, Departure::LeaveRoom, 1},
        {2, Departure::Disconnect, 1},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(round));
        auto ps = room(c.players, "m" + std::to_string(round++));
        // Both vectors are sized before the handlers refer to them. The index is captured by
        // value, because the loop variable is gone when a handler runs.
        std::vector<int> reached(ps.size(), 0);
        std::vector<bool> knew_master(ps.size(), false);
        std::vector<std::unique_ptr<net::NetworkView>> views;
        for (std::size_t i = 0; i < ps.size(); ++i) {
            views.push_back(std::make_unique<net::NetworkView>(ps[i]->client, 1));
            views.back()->bind("NextPlayerReady", [&, i](const net::RpcCall&) {
                ++reached[i];
                knew_master[i] = ps[i]->client.is_master();
            });
        }
        // Taken before the departure and kept as a copy, since it is needed afterwards to ask the
        // others whether he is gone.
        const auto old_master = ps[0]->client.local_player();
        if (c.departure == Departure::LeaveRoom)
            ps[0]->client.leave_room();
        else
            ps[0]->client.disconnect();
        // Waits for two separate things at each remaining player: the old master is off the list,
        // and the event naming ps[1] as master has arrived. Sending earlier would test a different
        // situation.
        ASSERT_TRUE(settle_until([&] {
            for (int i = 1; i < c.players; ++i)
                if (ps[i]->client.player(old_master) ||
                    !ps[i]->rec.saw("master " + actor_text(ps[1]->client)))
                    return false;
            return true;
        }));
        ASSERT_TRUE(ps[1]->client.is_master()) << "the earliest joiner left";
        views[c.sender]->rpc("NextPlayerReady", Target::MasterClient);
        ASSERT_TRUE(settle());
        EXPECT_EQ(reached[0], 0);
        EXPECT_EQ(reached[1], 1) << "the new master got it";
        EXPECT_TRUE(knew_master[1]) << "and knew he was master when it ran";
        for (int i = 2; i < c.players; ++i)
            EXPECT_EQ(reached[i], 0);
        // The handlers refer to this round's counters, so the views go before the clients
        // disconnect and the next round begins.
        views.clear();
        for (auto* p : ps)
            p->client.disconnect();
        ASSERT_TRUE(settle());
    }
}

// The session's client is not one of the fixture's peers, so it is passed to net::settle by hand.
// The guard returned by listen() decides who hears the callbacks, and the client works the same
// with or without one.
TEST_F(GameNeeds, TheSessionHandsCallbacksToTheListenerOfTheMomentOnly) {
    net::Session session(settings());
    // Declared before the guards, so the recorders are destroyed after them and a registered
    // listener is still alive whenever a callback could arrive.
    Recorder menu, table;
    {
        auto listening = session.listen(menu);
        EXPECT_EQ(session.listener(), &menu);
        ASSERT_TRUE(session.client().connect(session.settings(), "v1.7.3"));
        ASSERT_TRUE(net::settle({&session.client()}));
        EXPECT_EQ(menu.events, std::vector<std::string>{"connected"});

        // A moved guard keeps the registration; the moved-from one gives up nothing.
        auto moved = std::move(listening);
        listening.reset();
        EXPECT_EQ(session.listener(), &menu);
        session.client().join_lobby();
        ASSERT_TRUE(net::settle({&session.client()}));
        EXPECT_EQ(menu.events.back(), "joined lobby");
    }
    EXPECT_EQ(session.listener(), nullptr) << "the guard is gone";
    // The count is kept so that later checks can show that the first recorder heard nothing more,
    // either without a listener or while the second one listened.
    const auto heard = menu.events.size();
    session.client().create_room("s", {4, true, true});
    ASSERT_TRUE(net::settle({&session.client()}));
    EXPECT_TRUE(session.client().in_room()) << "the client goes on without a listener";
    EXPECT_EQ(menu.events.size(), heard) << "nobody hears it after the guard is gone";

    // The next screen listens; the end of an older guard does not take its place away.
    auto old_guard = session.listen(menu);
    // Registering while an older guard is still alive takes over at once. Resetting the older
    // guard must then leave the newer registration alone, as when one screen closes after the next
    // has opened.
    auto new_guard = session.listen(table);
    old_guard.reset();
    EXPECT_EQ(session.listener(), &table);
    // The room created without a listener is still joined, so the call to all runs locally at once
    // and the new listener records it. Call logging is not turned on for this recorder, so its
    // event list shows just the two departures.
    session.client().rpc("Probe", Target::All);
    session.client().disconnect();
    ASSERT_TRUE(net::settle({&session.client()}));
    EXPECT_EQ(table.calls.size(), 1u);
    EXPECT_EQ(table.events, (std::vector<std::string>{"left room", "disconnected"}));
    EXPECT_EQ(menu.events.size(), heard);
}

} // namespace
} // namespace nettest
