// The multi-peer harness: peers on their own threads against a server of the test's own, or all
// on the test's thread against a server in process, their clocks stepped together and the
// network settled between steps.
#include "tools/online/peers.hpp"

#include "tools/online/in_process.hpp"

#include "app/game_scene.hpp"
#include "engine/widgets.hpp"
#include "net/view.hpp"
#include "players/playerControll.hpp"
#include "server/config.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using online::LocalServer;
using online::Lockstep;
using online::Peer;
using online::PeerOptions;

PeerOptions Options(const std::string& url, const std::string& name, std::uint64_t seed) {
    PeerOptions o;
    o.server_url = url;
    o.name = name;
    o.seed = seed;
    return o;
}

// Connects the peer's client by hand (not through the menu) under this nickname.
void Connect(Peer& p, const std::string& nickname) {
    p.run([&p, nickname](engine::Engine&) {
        p.client().set_nickname(nickname);
        return p.client().connect(p.session().settings(), "v1.7.3");
    });
}

bool Connected(Peer& p) {
    return p.client().connected();
}

enum class Transport { Sockets, InProcess };

// Where a test's peers meet: a server on a free port of 127.0.0.1, or one in process. Made
// before the peers, so that it goes after them.
struct Meeting {
    explicit Meeting(Transport t) {
        if (t == Transport::Sockets)
            server = std::make_unique<LocalServer>();
        else
            world = std::make_unique<online::InProcess>();
    }
    PeerOptions Guest(const std::string& name, std::uint64_t seed) const {
        PeerOptions o = Options(server ? server->url() : std::string{}, name, seed);
        o.in_process = world.get();
        return o;
    }
    online::LockstepOptions Step() const {
        online::LockstepOptions o;
        o.in_process = world.get();
        return o;
    }
    std::unique_ptr<LocalServer> server;
    std::unique_ptr<online::InProcess> world;
};

class BothWays : public ::testing::TestWithParam<Transport> {};

std::string TransportName(const ::testing::TestParamInfo<Transport>& info) {
    return info.param == Transport::Sockets ? "Sockets" : "InProcess";
}

TEST(Lockstep, EveryPeerClockReachesTheSameTime) {
    LocalServer server;
    Peer a(Options(server.url(), "A", 1));
    Peer b(Options(server.url(), "B", 2));
    Lockstep step({&a, &b});
    struct Case {
        std::int64_t ms;
        std::int64_t step_ms;
    };
    std::int64_t expected = 0;
    for (const Case c : {Case{1000, 20}, Case{37, 20}, Case{5, 20}, Case{250, 7}}) {
        ASSERT_TRUE(step.advance(c.ms, c.step_ms)) << step.failure();
        expected += c.ms;
        EXPECT_EQ(step.now(), expected);
        const auto clocks = step.each([](Peer& p) { return p.engine().now(); });
        EXPECT_EQ(clocks, (std::vector<std::int64_t>{expected, expected}));
    }
    // A peer that comes late starts at the common time.
    Peer c(Options(server.url(), "C", 3));
    step.add(c);
    EXPECT_EQ(c.run([](engine::Engine& e) { return e.now(); }), expected);
    ASSERT_TRUE(step.advance(100));
    const auto clocks = step.each([](Peer& p) { return p.engine().now(); });
    EXPECT_EQ(clocks, (std::vector<std::int64_t>(3, expected + 100)));
}

TEST(Lockstep, EachPeerRunsOnItsOwnThread) {
    LocalServer server;
    Peer a(Options(server.url(), "A", 1));
    Peer b(Options(server.url(), "B", 2));
    Lockstep step({&a, &b});
    const auto ids = step.each([](Peer& p) {
        EXPECT_TRUE(p.on_own_thread());
        return std::this_thread::get_id();
    });
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], std::this_thread::get_id());
    // run() from the peer's own thread runs at once instead of waiting for itself.
    EXPECT_EQ(
        a.run([&a](engine::Engine&) { return a.run([](engine::Engine& e) { return e.now(); }); }),
        0);
    // An exception reaches the caller.
    EXPECT_THROW(b.run([](engine::Engine&) -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
}

// Two peers meet in a room and trade calls: one settle, with no time passing, delivers a whole
// chain of calls each sent in answer to the last.
TEST_P(BothWays, SettleDeliversAChainOfAnswers) {
    const Meeting net(GetParam());
    Peer a(net.Guest("A", 1));
    Peer b(net.Guest("B", 2));
    Lockstep step({&a, &b}, net.Step());
    Connect(a, "anna");
    Connect(b, "bert");
    ASSERT_TRUE(step.settle()) << step.failure();
    EXPECT_EQ(step.each(Connected), (std::vector<bool>{true, true}));

    a.run([&a](engine::Engine&) { a.client().join_or_create_room("harness", {}); });
    ASSERT_TRUE(step.settle()) << step.failure();
    b.run([&b](engine::Engine&) { b.client().join_room("harness"); });
    ASSERT_TRUE(step.settle()) << step.failure();
    const auto players =
        step.each([](Peer& p) { return p.client().in_room() ? p.client().players().size() : 0; });
    EXPECT_EQ(players, (std::vector<std::size_t>{2, 2}));

    // Each side answers a "Hop" with the next lower one, until zero.
    std::vector<std::unique_ptr<net::NetworkView>> views(2);
    std::vector<std::vector<int>> heard(2);
    for (std::size_t i = 0; i < 2; ++i) {
        Peer& p = i == 0 ? a : b;
        p.run([&, i](engine::Engine&) {
            views[i] = std::make_unique<net::NetworkView>(p.client(), 50);
            views[i]->bind("Hop", [&, i](const net::RpcCall& call) {
                const int n = std::get<std::int32_t>(call.params.at(0));
                heard[i].push_back(n);
                if (n > 0) views[i]->rpc("Hop", net::Target::Others, {n - 1});
            });
        });
    }
    a.run([&](engine::Engine&) { views[0]->rpc("Hop", net::Target::Others, {9}); });
    ASSERT_TRUE(step.settle()) << step.failure();
    EXPECT_EQ(heard[1], (std::vector<int>{9, 7, 5, 3, 1}));
    EXPECT_EQ(heard[0], (std::vector<int>{8, 6, 4, 2, 0}));
    EXPECT_EQ(step.now(), 0);
    for (std::size_t i = 0; i < 2; ++i)
        (i == 0 ? a : b).run([&, i](engine::Engine&) { views[i].reset(); });
}

// A peer torn down mid-game is a player gone: the others see it once the server has noticed.
TEST_P(BothWays, APeerTornDownLeavesTheRoom) {
    const Meeting net(GetParam());
    auto a = std::make_unique<Peer>(net.Guest("A", 1));
    auto b = std::make_unique<Peer>(net.Guest("B", 2));
    Lockstep step({a.get(), b.get()}, net.Step());
    Connect(*a, "anna");
    Connect(*b, "bert");
    ASSERT_TRUE(step.settle()) << step.failure();
    a->run([&a](engine::Engine&) { a->client().join_or_create_room("harness", {}); });
    ASSERT_TRUE(step.settle()) << step.failure();
    b->run([&b](engine::Engine&) { b->client().join_room("harness"); });
    ASSERT_TRUE(step.settle()) << step.failure();
    ASSERT_TRUE(a->run([&a](engine::Engine&) { return a->client().is_master(); }));

    step.remove(*a);
    a.reset();
    ASSERT_EQ(step.peers().size(), 1u);
    ASSERT_TRUE(step.run_until_all(
        [](Peer& p) { return p.client().players().size() == 1 && p.client().is_master(); }, 10'000))
        << step.failure();
}

// A server that never answers the handshake: the settle gives up in time and names the peer.
TEST(Lockstep, ASettleThatCannotEndSaysWhoWaits) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    {
        Peer mute(Options(url, "mute", 1));
        online::LockstepOptions o;
        o.settle_limit = std::chrono::milliseconds(300);
        Lockstep step({&mute}, o);
        Connect(mute, "mona");
        EXPECT_FALSE(step.advance(100));
        EXPECT_NE(step.failure().find("mute"), std::string::npos) << step.failure();
    }
    ::close(listener);
}

// The app's own way in: two people tap through the menu's online page into one private room,
// both ask to start, and each table comes up seated, on the same clock.
TEST_P(BothWays, TwoPeersMeetThroughTheMenu) {
    const Meeting net(GetParam());
    auto options = [&net](const std::string& name, std::uint64_t seed) {
        PeerOptions o = net.Guest(name, seed);
        o.setup = [](engine::Engine& e, net::Session&) {
            // Consent read, English, no news page: the main page at once.
            settings::write(e.store(), settings::keys::A, 0);
            settings::write(e.store(), settings::keys::Language, 0);
            settings::write(e.store(), settings::keys::NEWS, 1);
        };
        return o;
    };
    Peer a(options("A", 1));
    Peer b(options("B", 2));
    Lockstep step({&a, &b}, net.Step());
    auto shown = [](engine::Engine& e, const char* name) {
        const engine::GameObject* o = e.scene() ? e.scene()->find(name) : nullptr;
        return o && o->shown();
    };

    EXPECT_EQ(step.each([](Peer& p) { return p.engine().click("MultiplayerB"); }),
              (std::vector<bool>{true, true}));
    ASSERT_TRUE(step.run_until_all(
        [&](Peer& p) { return p.client().in_lobby() && shown(p.engine(), "Multiplayer"); }, 10'000))
        << step.failure();

    for (Peer* p : {&a, &b}) {
        const std::string nickname = "player" + p->name();
        ASSERT_TRUE(p->run([&](engine::Engine& e) {
            auto& s = *e.scene();
            s.find("NickNameField")->get<engine::InputField>()->set(nickname);
            s.find("PrivateLobbyToggel")->get<engine::Toggle>()->set(true);
            s.find("RoomNameField")->get<engine::InputField>()->set("harness");
            return e.click("SearchGame");
        }));
        ASSERT_TRUE(step.run_until(
            [&] {
                return p->run([&](engine::Engine& e) {
                    return p->client().in_room() && shown(e, "WaitRoom");
                });
            },
            10'000))
            << step.failure();
    }
    EXPECT_EQ(step.each([](Peer& p) { return p.client().room().name; }),
              (std::vector<std::string>{"harnessNO", "harnessNO"}));
    EXPECT_EQ(step.each([](Peer& p) { return p.engine().click("WantSart"); }),
              (std::vector<bool>{true, true}));

    ASSERT_TRUE(step.run_until_all(
        [](Peer& p) {
            return p.engine().scene_index() == kGameSceneIndex && playerControll::Playernumber >= 1;
        },
        30'000))
        << step.failure();
    const auto seats = step.each([](Peer& p) {
        EXPECT_TRUE(FindTable(*p.engine().scene())->OnlineGame);
        return playerControll::Playernumber;
    });
    EXPECT_EQ(seats, (std::vector<int>{1, 2}));
    const auto clocks = step.each([](Peer& p) { return p.engine().now(); });
    EXPECT_EQ(clocks[0], step.now());
    EXPECT_EQ(clocks[1], step.now());
    // Work of one peer inside another's: each sees its own seat, before and after.
    const auto inner = a.run([&a, &b](engine::Engine&) {
        const int before = playerControll::Playernumber;
        const int other = b.run([](engine::Engine&) { return playerControll::Playernumber; });
        return std::vector<int>{before, other, playerControll::Playernumber};
    });
    EXPECT_EQ(inner, (std::vector<int>{1, 2, 1}));
}

// A cable pulled out in process: the client retries on its own clock while the server keeps its
// place; back in within the grace it takes the place back, later it is out of the room for
// good. The others see it inactive meanwhile.
TEST(Lockstep, APulledCableIsAConnectionLost) {
    struct Case {
        std::int64_t outage_ms;
        bool back;
    };
    for (const Case c : {Case{300, true}, Case{3'000, true}, Case{12'000, false}}) {
        SCOPED_TRACE(c.outage_ms);
        server::Config config = online::LocalServerConfig();
        config.rejoin_grace = std::chrono::seconds(8);
        online::InProcess world(config, 2);
        PeerOptions o = Options({}, "A", 1);
        o.in_process = &world;
        Peer a(o);
        o.name = "B";
        Peer b(o);
        online::LockstepOptions lo;
        lo.in_process = &world;
        Lockstep step({&a, &b}, lo);
        Connect(a, "anna");
        Connect(b, "bert");
        ASSERT_TRUE(step.settle()) << step.failure();
        a.run([&a](engine::Engine&) { a.client().join_or_create_room("harness", {}); });
        ASSERT_TRUE(step.settle()) << step.failure();
        b.run([&b](engine::Engine&) { b.client().join_room("harness"); });
        ASSERT_TRUE(step.settle()) << step.failure();
        const auto actor = b.run([&b](engine::Engine&) { return b.client().local_player().actor; });

        ASSERT_NE(b.cable(), nullptr);
        b.cable()->unplug();
        ASSERT_TRUE(step.advance(100)) << step.failure();
        EXPECT_TRUE(b.run([&b](engine::Engine&) { return b.client().reconnecting(); }));
        EXPECT_TRUE(a.run([&a, actor](engine::Engine&) {
            const auto* p = a.client().player({actor});
            return p && p->inactive;
        }));
        ASSERT_TRUE(step.advance(c.outage_ms)) << step.failure();
        b.cable()->plug();
        // Retries wait up to five seconds apart; the grace ends well within this.
        ASSERT_TRUE(step.advance(10'000)) << step.failure();
        const auto seen = b.run([&b](engine::Engine&) {
            return std::vector<bool>{b.client().reconnecting(), b.client().in_room()};
        });
        EXPECT_EQ(seen, (std::vector<bool>{false, c.back}));
        const auto others = a.run([&a](engine::Engine&) { return a.client().players().size(); });
        EXPECT_EQ(others, c.back ? 2u : 1u);
        if (c.back) {
            EXPECT_EQ(b.run([&b](engine::Engine&) { return b.client().local_player().actor; }),
                      actor);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lockstep, BothWays,
                         ::testing::Values(Transport::Sockets, Transport::InProcess),
                         TransportName);

// In process the peers take turns on the test's thread, each the only one there while it runs.
TEST(Lockstep, InProcessPeersRunOnTheCallersThread) {
    online::InProcess world;
    PeerOptions o = Options({}, "A", 1);
    o.in_process = &world;
    Peer a(o);
    o.name = "B";
    Peer b(o);
    online::LockstepOptions lo;
    lo.in_process = &world;
    Lockstep step({&a, &b}, lo);
    const auto ids = step.each([](Peer& p) {
        EXPECT_TRUE(p.on_own_thread());
        return std::this_thread::get_id();
    });
    EXPECT_EQ(ids, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
    EXPECT_THROW(b.run([](engine::Engine&) -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
}

} // namespace
