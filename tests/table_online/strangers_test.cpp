// A room is open to anyone: an online table takes another peer's call only when it fits, goes
// on without a peer that hangs, and a master's departure leaves nothing behind that the others
// cannot play on. Every peer on the test's thread against a server in process.
#include "tests/table_online/table_fixture.hpp"

#include "app/game_scene.hpp"
#include "players/playerControll.hpp"
#include "table/main.hpp"
#include "table/table_net.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tableonline {
namespace {

constexpr std::int64_t kWholeGame = 900'000; // virtual ms

int SeatOf(OnlineTable& f, online::Peer& p) {
    return p.run([&](engine::Engine&) {
        main* t = f.Table(p);
        return t ? t->Net->LocalSeat() : -1;
    });
}

// The lines a peer's table logged that refuse a call of `actor`.
int Refusals(online::Peer& p, std::int32_t actor) {
    const std::string from = fmt::format("from player {} refused", actor);
    int n = 0;
    for (const auto& line : p.engine().log().captured())
        if (line.find(from) != std::string::npos) ++n;
    return n;
}

// A call a modified client makes while another seat is on turn, from its own table's view.
struct Forgery {
    const char* name;
    // Sends it once; `turn` is the seat on turn, `own` the sender's.
    void (*send)(net::Client& c, const main& t, int turn, int own);
    // Only the master gets it (a call to the master).
    bool toMaster = false;
};

void PrintTo(const Forgery& f, std::ostream* os) {
    *os << f.name;
}

void TableCall(net::Client& c, const char* name, net::Params params) {
    c.rpc(name, net::Target::Others, std::move(params), kTableViewId);
}

const std::array<Forgery, 10> kForgeries{{
    {"EverybodyElseOut",
     [](net::Client& c, const main& t, int, int own) {
         std::vector<std::int32_t> lives{0, 0, 0, 0};
         lives[static_cast<std::size_t>(own - 1)] = 3;
         TableCall(c, "SetData2",
                   {t.Playerinrowhaswipe, t.TappedPlayer, t.Playerstart, t.playerturnnumber,
                    t.Round, lives, t.Topcard, t.midCard1, t.midCard2, t.midCard3, false});
     }},
    {"AnotherSeatsHand",
     [](net::Client& c, const main& t, int turn, int) {
         c.set_local_properties({{"PLN", std::to_string(turn)}});
         TableCall(c, "setOnlinePlayercards", {turn, 0, 1, 2, t.midCard1, t.midCard2, t.midCard3});
     }},
    {"AHandForNoSeat",
     [](net::Client& c, const main&, int, int) {
         const int a = playerControll::Card1, b = playerControll::Card2, d = playerControll::Card3;
         TableCall(c, "setOnlinePlayercards", {5, a, b, d, a, b, d});
     }},
    {"AnotherSeatsCardToTheMiddle",
     [](net::Client& c, const main& t, int turn, int) {
         TableCall(c, "PlayAnim",
                   {turn, false, t.OnlineCards(turn)[0], 1, -1, std::string("0"), true});
     }},
    {"TheRoundsEndInAnotherSeatsName",
     [](net::Client& c, const main&, int turn, int) {
         c.set_local_properties({{"PLN", std::to_string(turn)}});
         TableCall(c, "EndroundRPC", {});
     }},
    {"TheTurnsEndInAnotherSeatsName",
     [](net::Client& c, const main&, int turn, int) {
         c.set_local_properties({{"PLN", std::to_string(turn)}});
         c.rpc("NextPlayer", net::Target::MasterClient, {false}, kTableViewId);
     },
     true},
    {"AKnockOutOfTurn",
     [](net::Client& c, const main&, int, int own) {
         c.rpc("SetVariblen2", net::Target::MasterClient, {-1, own}, kTableViewId);
     },
     true},
    {"TheRoundsStartTakenBack",
     [](net::Client& c, const main&, int, int) { TableCall(c, "setGamehasSatrtet", {false}); }},
    {"TheKnockSoundOutOfTurn",
     [](net::Client& c, const main&, int, int) {
         c.rpc("ShowKnock", net::Target::Others, {}, kPlayerViewId);
     }},
    {"AnEmoteAtAnotherSeat",
     [](net::Client& c, const main&, int turn, int) {
         c.rpc("ShowEmote", net::Target::Others, {turn, 2}, kPlayerViewId);
     }},
}};

class ForgedCalls : public OnlineTable, public ::testing::WithParamInterface<Forgery> {};

TEST_P(ForgedCalls, ChangeNoTableAndAreLoggedOncePerSender) {
    const Forgery forgery = GetParam();
    Start({.peers = 3, .seed = 31, .inProcess = true});
    step_->each([](online::Peer& p) { p.engine().log().set_capture(true); });
    const auto master = static_cast<std::size_t>(MasterIndex());
    const std::size_t forger = (master + 2) % 3, bystander = (master + 1) % 3;
    auto& m = *peers_[master];
    const int masterSeat = SeatOf(*this, m);
    // The master's own player is on turn and thinks it over; the table is at rest.
    ASSERT_TRUE(IdleUntil(
        [&] {
            return m.run([&](engine::Engine&) {
                main* t = Table(m);
                return t && t->GameHasStarted && t->playerturnnumber == masterSeat &&
                       playerControll::Timerstart && !t->CardsMoving() && !t->HandOverPending();
            });
        },
        kWholeGame));
    const online::TableState masterBefore = State(m);
    const online::TableState bystanderBefore = State(*peers_[bystander]);
    auto& f = *peers_[forger];
    const std::int32_t actor = f.run([&](engine::Engine&) {
        const main& t = *Table(f);
        const int own = t.Net->LocalSeat();
        // A flood: logged once all the same.
        for (int i = 0; i < 50; ++i)
            forgery.send(f.client(), t, masterSeat, own);
        return f.client().local_player().actor;
    });
    ASSERT_TRUE(step_->advance(500)) << step_->failure();
    EXPECT_EQ(State(m), masterBefore) << online::Describe(State(m)) << "\n"
                                      << online::Describe(masterBefore);
    EXPECT_EQ(State(*peers_[bystander]), bystanderBefore);
    EXPECT_EQ(Refusals(m, actor), 1);
    EXPECT_EQ(Refusals(*peers_[bystander], actor), forgery.toMaster ? 0 : 1);
    // The game goes on to its end.
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForgedCalls, ::testing::ValuesIn(kForgeries),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(OnlineTable, APeerThatNeverSaysItsTableIsReadyIsTakenOutAsIfItHadLeft) {
    // The third peer is in the room but hangs before its table is up: the master starts the
    // game without it once it has waited long enough.
    Start({.peers = 3,
           .seed = 32,
           .lastPeerLateMs = main::kPeerWaitMs + 5'000,
           .lastPeerHangs = true,
           .inProcess = true});
    for (std::size_t k = 0; k < 2; ++k) {
        auto& p = *peers_[k];
        p.run([&](engine::Engine&) {
            const main& t = *Table(p);
            EXPECT_EQ(t.OnlinePlayerLives[2], -1) << p.name();
            EXPECT_EQ(t.PlayerLived, 2) << p.name();
            EXPECT_TRUE(t.PlayerIsDisconnectedText[2]->active()) << p.name();
            EXPECT_EQ(t.NumberOfPlayerDisconnected, 0) << p.name() << ": he is still in the room";
        });
    }
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
}

TEST_F(OnlineTable, AHungPlayersTurnPassesAfterTheAutomaticPassAndAGrace) {
    Start({.peers = 3, .seed = 33, .inProcess = true});
    const auto master = static_cast<std::size_t>(MasterIndex());
    const std::size_t hung = (master + 1) % 3;
    auto& m = *peers_[master];
    const int seat = SeatOf(*this, *peers_[hung]);
    auto onMaster = [&](auto get) {
        return m.run([&](engine::Engine&) { return get(*Table(m)); });
    };
    // Nobody taps; his turn has just come, after the round's first.
    ASSERT_TRUE(IdleUntil(
        [&] {
            return peers_[hung]->run([&](engine::Engine&) {
                const main* t = Table(*peers_[hung]);
                return t && t->GameHasStarted && t->playerturnnumber == seat &&
                       playerControll::Timerstart;
            });
        },
        kWholeGame));
    step_->remove(*peers_[hung]);
    const std::int64_t hungAt = step_->now();
    const int wipes = onMaster([](const main& t) { return t.Playerinrowhaswipe; });
    const int lived = onMaster([](const main& t) { return t.PlayerLived; });
    ASSERT_TRUE(step_->run_until(
        [&] { return onMaster([&](const main& t) { return t.playerturnnumber != seat; }); },
        60'000));
    const std::int64_t passedAfter = step_->now() - hungAt;
    const std::int64_t wait = playerControll::kAutomaticPassMs + main::kTurnGraceMs;
    EXPECT_GE(passedAfter, wait - 1'000);
    EXPECT_LE(passedAfter, wait + 1'000);
    ASSERT_TRUE(step_->run_until(
        [&] { return onMaster([](const main& t) { return !t.HandOverPending(); }); }, 5'000));
    // Counted as his automatic pass would have been: a full row replaces the middle.
    const int after = onMaster([](const main& t) { return t.Playerinrowhaswipe; });
    EXPECT_EQ(after, wipes + 1 == lived - 1 ? -1 : wipes + 1);
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
}

TEST_F(OnlineTable, TheTurnBannerNamesTheLocalPlayersSeatAsEveryOther) {
    Start({.peers = 2, .seed = 34, .inProcess = true});
    auto& p = *peers_[0];
    const int seat = SeatOf(*this, p);
    ASSERT_TRUE(IdleUntil(
        [&] {
            return p.run([&](engine::Engine&) {
                const main* t = Table(p);
                return t && t->playerturnnumber == seat && playerControll::Timerstart;
            });
        },
        kWholeGame));
    const auto banners = step_->each([this, seat](online::Peer& q) {
        const main& t = *Table(q);
        EXPECT_TRUE(t.OpponentTurnsImage[static_cast<std::size_t>(seat - 1)]->active());
        return t.PlayerTurnsText->text;
    });
    EXPECT_EQ(banners[0], "It's " + p.name() + " 's turn");
    EXPECT_EQ(banners[1], banners[0]);
}

TEST_F(OnlineTable, TheMasterLeavingBeforeTheRoundsFirstChoiceLeavesTheMiddleFaceUp) {
    Start({.peers = 3, .seed = 35, .inProcess = true});
    const auto master = static_cast<std::size_t>(MasterIndex());
    auto& m = *peers_[master];
    const int masterSeat = SeatOf(*this, m);
    // The round's first turn is the master's own; he leaves before he chooses.
    ASSERT_TRUE(IdleUntil(
        [&] {
            return m.run([&](engine::Engine&) {
                const main* t = Table(m);
                return t && !t->GameHasStarted && t->playerturnnumber == masterSeat &&
                       playerControll::Timerstart && !t->CardsMoving();
            });
        },
        kWholeGame));
    Leave(master);
    ASSERT_TRUE(step_->run_until_all(
        [&](online::Peer& p) {
            const main* t = Table(p);
            return t && t->GameHasStarted && t->playerturnnumber != masterSeat &&
                   !t->HandOverPending() && !t->CardsMoving();
        },
        30'000));
    step_->each([this](online::Peer& p) {
        const main& t = *Table(p);
        for (int c : {t.midCard1, t.midCard2, t.midCard3})
            EXPECT_EQ(t.card(c)->transform().local_euler().y, 180.0f)
                << p.name() << ": card " << c << " lies face down";
    });
}

TEST_F(OnlineTable, ANewMasterCountsTheRowFromWhatThePlayerOnTurnDid) {
    // Everybody passes; then the third player exchanges, which starts the row again, and the
    // master leaves before he has handed that turn on. The new master hears the exchange's
    // count again and does not count on from the passes before it.
    Start({.peers = 3, .seed = 36, .inProcess = true});
    const auto master = static_cast<std::size_t>(MasterIndex());
    const std::size_t next = (master + 1) % 3, player = (master + 2) % 3;
    auto& m = *peers_[master];
    auto& p = *peers_[player];
    const int seat = SeatOf(*this, p);
    ASSERT_TRUE(step_->run_until(
        [&] {
            const bool ready = p.run([&](engine::Engine&) {
                const main* t = Table(p);
                return t && t->GameHasStarted && t->playerturnnumber == seat &&
                       t->Playerinrowhaswipe >= 0 && playerControll::Timerstart &&
                       !t->CardsMoving();
            });
            if (ready) return true;
            step_->each([&](online::Peer& q) {
                if (&q != &p) q.engine().click("SchiebenButton");
            });
            return false;
        },
        kWholeGame));
    ASSERT_TRUE(p.run([](engine::Engine& e) { return e.click("MyCard1") && e.click("MidCard1"); }));
    ASSERT_TRUE(step_->run_until(
        [&] {
            return m.run([&](engine::Engine&) {
                const main* t = Table(m);
                return t->HandOverPending() && t->playerturnnumber == seat;
            });
        },
        10'000));
    Leave(master);
    auto& n = *peers_[next];
    ASSERT_TRUE(step_->run_until(
        [&] {
            return n.run([&](engine::Engine&) {
                const main* t = Table(n);
                return t->IsMasterClient && t->playerturnnumber != seat && !t->HandOverPending();
            });
        },
        30'000));
    EXPECT_EQ(n.run([&](engine::Engine&) { return Table(n)->Playerinrowhaswipe; }), -1);
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
}

} // namespace
} // namespace tableonline
