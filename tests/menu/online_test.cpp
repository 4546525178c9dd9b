// The menu's online play over real sockets: peers, each a whole app on its own thread, meet
// through a room server of the test's own, their clocks stepped together one fixed step at a
// time with the network settled between steps.
#include "app/menu_scene.hpp"
#include "menu/menue.hpp"
#include "settings/keys.hpp"
#include "tools/online/peers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using online::LocalServer;
using online::Lockstep;
using online::Peer;
using online::PeerOptions;

constexpr std::int64_t kLimit = 20'000;

PeerOptions Options(const std::string& url, const std::string& name, std::uint64_t seed) {
    PeerOptions o;
    o.server_url = url;
    o.name = name;
    o.seed = seed;
    return o;
}

menue& Menu(engine::Engine& e) {
    menue* m =
        e.scene() && e.scene_index() == menue::MenuSceneIndex ? FindMenu(*e.scene()) : nullptr;
    if (!m) throw std::runtime_error("the menu scene is not loaded");
    return *m;
}

bool ActiveSelf(engine::Engine& e, const std::string& name) {
    auto* o = e.scene()->find(name);
    return o && o->active_self();
}

float ScaleOf(engine::Engine& e, const std::string& name) {
    return e.scene()->find(name)->transform().local_scale().y;
}

std::string TextOf(engine::Engine& e, const std::string& name) {
    auto* o = e.scene()->find(name);
    auto* t = o ? o->get<engine::Text>() : nullptr;
    if (!t) throw std::runtime_error("no text on " + name);
    return t->text;
}

// The message of the error overlay when it shows, else nothing.
std::optional<std::string> ErrorShown(Peer& p) {
    return p.run([](engine::Engine& e) -> std::optional<std::string> {
        if (e.scene_index() != menue::MenuSceneIndex || ScaleOf(e, "Error") <= 0) return {};
        return TextOf(e, "ErrorText");
    });
}

// Each player on the menu's online page, connected and in the lobby.
void GoOnline(Lockstep& step, std::vector<Peer*> peers) {
    for (Peer* p : peers)
        ASSERT_TRUE(p->run([](engine::Engine& e) { return e.click("MultiplayerB"); }));
    ASSERT_TRUE(step.run_until(
        [&] {
            for (Peer* p : peers)
                if (!p->run([p](engine::Engine& e) {
                        return p->client().in_lobby() && ActiveSelf(e, "Multiplayer");
                    }))
                    return false;
            return true;
        },
        kLimit))
        << step.failure();
}

struct Search {
    std::string nickname;
    // Empty: a random room.
    std::string room;
    bool fill = false;
};

Search Random(const std::string& nickname) {
    return {nickname, {}, false};
}

// Fills in the online page as a player would and taps the search button; false when the
// button did not take the tap.
bool StartSearch(Peer& p, const Search& s) {
    return p.run([&s](engine::Engine& e) {
        menue& m = Menu(e);
        m.NickNameField->set(s.nickname);
        m.PrivateLobbyToggel->set(!s.room.empty());
        m.RoomNameField->set(s.room);
        m.FillWithKIToggel->set(s.fill);
        return e.click("SearchGame");
    });
}

bool InRoom(Peer& p) {
    return p.run([&p](engine::Engine&) { return p.client().in_room(); });
}

// Searches, one player after the other (so that random searches meet in one room), each
// until it is in the waiting room.
void Join(Lockstep& step, const std::vector<std::pair<Peer*, Search>>& players) {
    for (const auto& [p, s] : players) {
        ASSERT_TRUE(StartSearch(*p, s)) << p->name();
        ASSERT_TRUE(step.run_until([p = p] { return InRoom(*p); }, kLimit)) << step.failure();
        // Players arrive at moments of their own, not on one phase of the waiting room's
        // update.
        ASSERT_TRUE(step.advance(3 * 20)) << step.failure();
    }
    // The waiting room has shown everybody once.
    ASSERT_TRUE(step.advance((menue::UpdateEvery + 1) * 20)) << step.failure();
}

bool Counting(Peer& p) {
    return p.run([](engine::Engine& e) { return Menu(e).starttimerstarted; });
}

std::string Stored(Peer& p, const settings::StringKey& key) {
    return p.run([&key](engine::Engine& e) { return settings::read(e.store(), key); });
}

int SceneOf(Peer& p) {
    return p.run([](engine::Engine& e) { return e.scene_index(); });
}

void Tap(Peer& p, const std::string& name) {
    ASSERT_TRUE(p.run([&name](engine::Engine& e) { return e.click(name); })) << name;
}

void Vote(Peer& p, bool yes) {
    p.run([yes](engine::Engine& e) { Menu(e).MultiplayerGameEndToggel->set(yes); });
}

// Steps until every peer has loaded the game scene; the time each one did.
std::vector<std::int64_t> RunToGame(Lockstep& step, const std::vector<Peer*>& peers) {
    std::vector<std::int64_t> at(peers.size(), -1);
    step.run_until(
        [&] {
            bool all = true;
            for (std::size_t i = 0; i < peers.size(); ++i) {
                if (at[i] < 0 && SceneOf(*peers[i]) == menue::GameSceneIndex) at[i] = step.now();
                all = all && at[i] >= 0;
            }
            return all;
        },
        kLimit);
    return at;
}

struct Two {
    LocalServer server;
    Peer a{Options(server.url(), "A", 1)};
    Peer b{Options(server.url(), "B", 2)};
    Lockstep step{{&a, &b}};
};

TEST(OnlineMenu, PrivateRoomsAreNamedByTheFillChoice) {
    Two t;
    GoOnline(t.step, {&t.a, &t.b});
    Join(t.step, {{&t.a, {"anna", "abc", true}}, {&t.b, {"bert", "abc", false}}});
    struct Expect {
        Peer* peer;
        const char* room;
        const char* fill;
        bool fillTextShown;
    };
    for (const Expect& x : {Expect{&t.a, "abcYES", "1", true}, Expect{&t.b, "abcNO", "0", false}}) {
        Peer& p = *x.peer;
        const auto room = p.run([&p](engine::Engine&) { return p.client().room(); });
        EXPECT_EQ(room.name, x.room);
        EXPECT_FALSE(room.options.visible);
        EXPECT_TRUE(room.options.open);
        EXPECT_EQ(room.options.max_players, 4);
        // Two rooms: each player is alone and its master.
        EXPECT_EQ(p.run([&p](engine::Engine&) {
            return p.client().players().size() == 1 && p.client().is_master();
        }),
                  true);
        EXPECT_EQ(Stored(p, settings::keys::FILLwithKI), x.fill);
        EXPECT_EQ(p.run([](engine::Engine& e) { return ActiveSelf(e, "FillWithKIText"); }),
                  x.fillTextShown);
        EXPECT_EQ(p.run([&p](engine::Engine&) { return p.client().nickname(); }),
                  p.name() == "A" ? "anna" : "bert");
    }
}

TEST(OnlineMenu, TwoPlayersWhoBothStartEnterTheGameTogether) {
    Two t;
    // Left over from an earlier game: must not decide this one.
    t.b.run([](engine::Engine& e) {
        settings::write(e.store(), settings::keys::MultiplayerPlayerGameEnd, "1");
    });
    GoOnline(t.step, {&t.a, &t.b});
    Join(t.step, {{&t.a, Random("anna")}, {&t.b, Random("bert")}});
    for (Peer* p : {&t.a, &t.b}) {
        EXPECT_EQ(p->run([p](engine::Engine&) { return p->client().players().size(); }), 2u);
        const auto seats = p->run([](engine::Engine& e) {
            return std::vector<std::string>{TextOf(e, "Player1Name"), TextOf(e, "Player2Name")};
        });
        EXPECT_EQ(seats, (std::vector<std::string>{"anna", "bert"})) << p->name();
        // Each sees which seat is his own.
        const auto own = p->run([](engine::Engine& e) {
            return std::vector<bool>{ActiveSelf(e, "Player1You"), ActiveSelf(e, "Player2You")};
        });
        EXPECT_EQ(own, (std::vector<bool>{p == &t.a, p == &t.b})) << p->name();
        EXPECT_EQ(p->run([](engine::Engine& e) { return TextOf(e, "Player1You"); }), "You");
        EXPECT_FALSE(p->run([](engine::Engine& e) { return ActiveSelf(e, "Player3Symbol"); }));
        EXPECT_EQ(p->run([](engine::Engine& e) { return TextOf(e, "Ergebniss"); }), "0\\2");
        EXPECT_FALSE(Counting(*p));
    }
    // Two of two players would start: no countdown until both ask.
    Tap(t.a, "WantSart");
    EXPECT_EQ(t.a.run([](engine::Engine& e) { return TextOf(e, "WantSartText"); }), "Wait");
    ASSERT_TRUE(t.step.advance(500));
    EXPECT_FALSE(Counting(t.a));
    EXPECT_TRUE(t.b.run([](engine::Engine& e) { return ActiveSelf(e, "Player1WantsartText"); }));
    Tap(t.b, "WantSart");
    ASSERT_TRUE(t.step.run_until([&] { return Counting(t.a) && Counting(t.b); }, 1000));
    const std::int64_t started = t.step.now();
    for (Peer* p : {&t.a, &t.b}) {
        EXPECT_EQ(p->run([](engine::Engine& e) { return Menu(e).TimerTime.count(); }), 5000);
        EXPECT_EQ(p->run([](engine::Engine& e) { return TextOf(e, "StartInText"); }),
                  "Start in 5seconds");
    }
    const auto at = RunToGame(t.step, {&t.a, &t.b});
    ASSERT_GE(at[0], 0) << t.step.failure();
    ASSERT_GE(at[1], 0) << t.step.failure();
    EXPECT_EQ(at[0], at[1]) << "both enter at the same step";
    // The whole seconds reach 0 with less than one second left.
    EXPECT_GE(at[0] - started, 4000 - 8 * 20);
    EXPECT_LE(at[0] - started, 4000 + 8 * 20);
    for (Peer* p : {&t.a, &t.b}) {
        EXPECT_EQ(Stored(*p, settings::keys::ONLINEGAme), "1");
        EXPECT_EQ(Stored(*p, settings::keys::FILLwithKI), "0");
        EXPECT_EQ(Stored(*p, settings::keys::MultiplayerPlayerGameEnd), "0") << p->name();
    }
}

TEST(OnlineMenu, AWithdrawnStartStopsTheCountdown) {
    Two t;
    GoOnline(t.step, {&t.a, &t.b});
    Join(t.step, {{&t.a, Random("anna")}, {&t.b, Random("bert")}});
    Tap(t.a, "WantSart");
    Tap(t.b, "WantSart");
    ASSERT_TRUE(t.step.run_until([&] { return Counting(t.a) && Counting(t.b); }, 1000));
    ASSERT_TRUE(t.step.advance(1000));
    Tap(t.b, "WantSart");
    EXPECT_EQ(t.b.run([](engine::Engine& e) { return TextOf(e, "WantSartText"); }), "Start now");
    ASSERT_TRUE(t.step.run_until([&] { return !Counting(t.a) && !Counting(t.b); }, 1000));
    for (Peer* p : {&t.a, &t.b})
        EXPECT_EQ(p->run([](engine::Engine& e) { return TextOf(e, "StartInText"); }), "");
    // Long past the end the countdown would have had: nobody started.
    ASSERT_TRUE(t.step.advance(6000));
    EXPECT_EQ(SceneOf(t.a), menue::MenuSceneIndex);
    EXPECT_EQ(SceneOf(t.b), menue::MenuSceneIndex);
    // Asking again starts a fresh countdown of 5 s.
    Tap(t.b, "WantSart");
    ASSERT_TRUE(t.step.run_until([&] { return Counting(t.a) && Counting(t.b); }, 1000));
    EXPECT_EQ(t.a.run([](engine::Engine& e) { return TextOf(e, "StartInText"); }),
              "Start in 5seconds");
}

std::string Result(Peer& p) {
    return p.run([](engine::Engine& e) { return TextOf(e, "Ergebniss"); });
}

TEST(OnlineMenu, ATiedVoteFollowsTheMastersDrawOnEveryPeer) {
    Two t;
    GoOnline(t.step, {&t.a, &t.b});
    Join(t.step, {{&t.a, Random("anna")}, {&t.b, Random("bert")}});
    Vote(t.a, true);
    ASSERT_TRUE(t.step.advance(200));
    EXPECT_EQ(Result(t.a), "1\\2");
    EXPECT_EQ(Result(t.b), "1\\2");
    Tap(t.a, "WantSart");
    Tap(t.b, "WantSart");
    ASSERT_TRUE(t.step.run_until([&] { return Counting(t.a) && Counting(t.b); }, 1000));
    ASSERT_TRUE(t.step.advance(200));
    const std::string tie = Result(t.a);
    ASSERT_TRUE(tie == "1\\2(Random)->Yes" || tie == "1\\2(Random)->No") << tie;
    EXPECT_EQ(Result(t.b), tie);
    // A majority, then the tie again: the same draw for the life of the menu scene.
    Vote(t.b, true);
    ASSERT_TRUE(t.step.advance(200));
    EXPECT_EQ(Result(t.b), "2\\2->Yes");
    Vote(t.b, false);
    ASSERT_TRUE(t.step.advance(200));
    EXPECT_EQ(Result(t.a), tie);
    EXPECT_EQ(Result(t.b), tie);
    const auto at = RunToGame(t.step, {&t.a, &t.b});
    ASSERT_EQ(at[0], at[1]) << t.step.failure();
    const std::string decided = tie.ends_with("Yes") ? "1" : "0";
    EXPECT_EQ(Stored(t.a, settings::keys::MultiplayerPlayerGameEnd), decided);
    EXPECT_EQ(Stored(t.b, settings::keys::MultiplayerPlayerGameEnd), decided);
}

// A vote changed after the master's last result text, just before the countdown ends: the
// text cannot reach the other peer before its own countdown ends, yet both play the vote as the
// room stood.
TEST(OnlineMenu, AVoteChangedAtTheLastMomentCountsOnEveryPeer) {
    Two t;
    GoOnline(t.step, {&t.a, &t.b});
    Join(t.step, {{&t.a, Random("anna")}, {&t.b, Random("bert")}});
    Vote(t.a, true);
    Vote(t.b, true);
    Tap(t.a, "WantSart");
    Tap(t.b, "WantSart");
    ASSERT_TRUE(t.step.run_until([&] { return Counting(t.a) && Counting(t.b); }, 1000));
    ASSERT_TRUE(t.step.advance(200));
    EXPECT_EQ(Result(t.b), "2\\2->Yes");
    EXPECT_EQ(Stored(t.b, settings::keys::MultiplayerPlayerGameEnd), "1");
    // Until the next update is the one that ends the countdown.
    auto lastWindow = [](engine::Engine& e) {
        const menue& m = Menu(e);
        const std::int64_t next = e.now() + (menue::UpdateEvery - m.Zäler) * 20;
        return m.TimerstartTime - next < 1000;
    };
    ASSERT_TRUE(t.step.run_until([&] { return t.b.run(lastWindow); }, 6000));
    ASSERT_EQ(SceneOf(t.b), menue::MenuSceneIndex);
    Vote(t.a, false);
    Vote(t.b, false);
    const auto at = RunToGame(t.step, {&t.a, &t.b});
    ASSERT_EQ(at[0], at[1]) << t.step.failure();
    EXPECT_EQ(Stored(t.a, settings::keys::MultiplayerPlayerGameEnd), "0");
    EXPECT_EQ(Stored(t.b, settings::keys::MultiplayerPlayerGameEnd), "0");
}

TEST(OnlineMenu, FourPlayersStartWithoutAsking) {
    LocalServer server;
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<Peer*> all;
    for (int i = 0; i < 5; ++i) {
        peers.push_back(std::make_unique<Peer>(
            Options(server.url(), std::string(1, static_cast<char>('A' + i)), 1 + i)));
        all.push_back(peers.back().get());
    }
    Lockstep step(all);
    GoOnline(step, all);
    std::vector<std::pair<Peer*, Search>> four;
    for (int i = 0; i < 4; ++i)
        four.push_back({all[static_cast<std::size_t>(i)], {"player" + std::to_string(i), "quad"}});
    Join(step, four);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Counting(*all[static_cast<std::size_t>(i)])) << i;
    EXPECT_TRUE(all[0]
                    ->run([](engine::Engine& e) { return TextOf(e, "StartInText"); })
                    .starts_with("Start in "));

    // A fifth cannot join: the online page says so and stays usable.
    ASSERT_TRUE(StartSearch(*all[4], {"fifth", "quad"}));
    ASSERT_TRUE(step.run_until([&] { return ErrorShown(*all[4]).has_value(); }, kLimit));
    EXPECT_EQ(ErrorShown(*all[4]), "This room is full.");
    EXPECT_FALSE(InRoom(*all[4]));
    EXPECT_TRUE(all[4]->run([](engine::Engine& e) { return ActiveSelf(e, "Multiplayer"); }));
    Tap(*all[4], "ErrorOK");
    EXPECT_FALSE(ErrorShown(*all[4]).has_value());

    std::vector<Peer*> inRoom(all.begin(), all.begin() + 4);
    const auto at = RunToGame(step, inRoom);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(at[i], at[0]) << step.failure();

    // The game has begun: the room is closed to newcomers.
    ASSERT_TRUE(StartSearch(*all[4], {"fifth", "quad"}));
    ASSERT_TRUE(step.run_until([&] { return ErrorShown(*all[4]).has_value(); }, kLimit));
    EXPECT_EQ(ErrorShown(*all[4]), "The game in this room has already started.");
}

TEST(OnlineMenu, LeavingTheRoomReloadsTheMenuAndFreesTheSeat) {
    Two t;
    GoOnline(t.step, {&t.a, &t.b});
    Join(t.step, {{&t.a, Random("anna")}, {&t.b, Random("bert")}});
    const auto loads = t.b.run([](engine::Engine& e) { return e.scene_loads(); });
    Tap(t.b, "LeaveRoom");
    ASSERT_TRUE(t.step.run_until(
        [&] {
            return t.b.run([loads](engine::Engine& e) { return e.scene_loads() > loads; }) &&
                   t.a.run([&t](engine::Engine& e) {
                       return t.a.client().players().size() == 1 && !ActiveSelf(e, "Player2Symbol");
                   });
        },
        kLimit))
        << t.step.failure();
    EXPECT_FALSE(t.b.run([&t](engine::Engine&) { return t.b.client().connected(); }));
    EXPECT_FALSE(ErrorShown(t.b).has_value()) << "leaving is no failure";
    EXPECT_GT(t.b.run([](engine::Engine& e) { return ScaleOf(e, "Main"); }), 1.0f);
}

// The menu opened while the client still sits in the room of a game: it leaves the room, and the
// online page works again.
TEST(OnlineMenu, AMenuOpenedInARoomLeavesIt) {
    Two t;
    GoOnline(t.step, {&t.a, &t.b});
    Join(t.step, {{&t.a, Random("anna")}, {&t.b, Random("bert")}});
    t.b.run([](engine::Engine& e) { e.load_scene(menue::MenuSceneIndex); });
    ASSERT_TRUE(t.step.run_until(
        [&] {
            return !InRoom(t.b) &&
                   t.a.run([&t](engine::Engine&) { return t.a.client().players().size() == 1; });
        },
        kLimit))
        << t.step.failure();
    // The menu starts afresh at the end of the step.
    ASSERT_TRUE(t.step.advance(20));
    EXPECT_TRUE(t.b.run([&t](engine::Engine&) { return t.b.client().connected(); }));
    GoOnline(t.step, {&t.b});
    Join(t.step, {{&t.b, Random("bert")}});
    EXPECT_EQ(t.b.run([&t](engine::Engine&) { return t.b.client().players().size(); }), 2u);
}

// The server going away, with the player on the online page or in the waiting room: a message
// on the main page, never a dead screen.
TEST(OnlineMenu, ALostServerIsToldOnTheMainPage) {
    for (const bool inRoom : {false, true}) {
        SCOPED_TRACE(inRoom ? "in the waiting room" : "on the online page");
        Two t;
        GoOnline(t.step, {&t.a, &t.b});
        if (inRoom) Join(t.step, {{&t.a, Random("anna")}, {&t.b, Random("bert")}});
        t.server.stop();
        ASSERT_TRUE(t.step.run_until(
            [&] { return ErrorShown(t.a).has_value() && ErrorShown(t.b).has_value(); }, kLimit))
            << t.step.failure();
        for (Peer* p : {&t.a, &t.b}) {
            EXPECT_EQ(ErrorShown(*p), "The connection to the server was lost.");
            p->run([](engine::Engine& e) {
                EXPECT_GT(ScaleOf(e, "Main"), 1.0f);
                EXPECT_FALSE(ActiveSelf(e, "Multiplayer"));
                EXPECT_FALSE(ActiveSelf(e, "WaitRoom"));
                EXPECT_FALSE(Menu(e).WaitingInRoom);
            });
        }
    }
}

TEST(OnlineMenu, NoServerShowsNoInternetConnection) {
    std::uint16_t port = 0;
    {
        LocalServer gone;
        port = gone.port();
    }
    Peer a(Options("ws://127.0.0.1:" + std::to_string(port), "A", 1));
    Lockstep step({&a});
    ASSERT_TRUE(a.run([](engine::Engine& e) { return e.click("MultiplayerB"); }));
    ASSERT_TRUE(step.run_until([&] { return ErrorShown(a).has_value(); }, kLimit))
        << step.failure();
    EXPECT_EQ(ErrorShown(a), "no Internet connection");
    EXPECT_FALSE(a.run([](engine::Engine& e) { return ActiveSelf(e, "Verbindet"); }));
}

} // namespace
