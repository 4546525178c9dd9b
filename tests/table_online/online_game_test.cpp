// Whole online games on the real game scene over a real server: every peer's table agrees at
// every quiet moment, and the game reaches its end with players leaving at awkward moments.
#include "tests/table_online/table_fixture.hpp"

#include "app/game_scene.hpp"
#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"
#include "table/table_net.hpp"

#include "engine/ui_layout.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tableonline {
namespace {

constexpr std::int64_t kWholeGame = 900'000; // virtual ms

int Winners(OnlineTable& f, std::vector<std::unique_ptr<online::Peer>>& peers) {
    int winners = 0;
    for (auto& p : peers)
        winners += p->run([&](engine::Engine&) {
            main* t = f.Table(*p);
            return t && t->ThisOnlinePlayerRank == 1 ? 1 : 0;
        });
    return winners;
}

struct WholeGame {
    int peers;
    bool fill;
};

class WholeGames : public OnlineTable, public ::testing::WithParamInterface<WholeGame> {};

TEST_P(WholeGames, EveryTableAgreesToTheEnd) {
    const WholeGame g = GetParam();
    Start({.peers = g.peers, .fill = g.fill, .seed = 7});
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
    EXPECT_GT(comparisons_, 10);
    // Against computers nobody may win; among humans exactly one does.
    if (!g.fill) {
        EXPECT_EQ(Winners(*this, peers_), 1);
    }
    // Every table ends the same game: the same lives on every peer.
    auto lives = step_->each([this](online::Peer& p) { return Table(p)->OnlinePlayerLives; });
    for (const auto& l : lives)
        EXPECT_EQ(l, lives[0]);
}

INSTANTIATE_TEST_SUITE_P(Rooms, WholeGames,
                         ::testing::Values(WholeGame{2, false}, WholeGame{4, false},
                                           WholeGame{2, true}, WholeGame{3, true}),
                         [](const auto& room) {
                             return std::to_string(room.param.peers) +
                                    (room.param.fill ? "HumansWithComputers" : "Humans");
                         });

// Plays until `when` holds on the table of peer `who`, then that peer leaves; the others must
// still reach the end of the game, every departed seat taken out once.
void LeaveWhen(OnlineTable& f, const std::function<bool(main&, online::Peer&)>& when,
               const std::function<int()>& who) {
    ASSERT_TRUE(f.PlayUntil(
        [&] {
            const int k = who();
            if (k < 0) return false;
            auto& p = *f.peers_[static_cast<std::size_t>(k)];
            return p.run([&](engine::Engine&) {
                main* t = f.Table(p);
                return t && !t->GameEnd && t->Round >= 0 && t->playerturnnumber >= 1 && when(*t, p);
            });
        },
        kWholeGame));
    const int leaver = who();
    f.Leave(static_cast<std::size_t>(leaver));
    ASSERT_TRUE(f.PlayUntil([&] { return f.AllGamesOver(); }, kWholeGame))
        << "the game got stuck after peer " << leaver << " left";
    EXPECT_EQ(f.Disagreements(), 0) << f.FirstDisagreement();
    for (auto* p : f.step_->peers()) {
        const auto lived = p->run([&](engine::Engine&) { return f.Table(*p)->PlayerLived; });
        EXPECT_GE(lived, 1);
    }
}

class Departures : public OnlineTable {};

TEST_F(Departures, APlayerLeavesDuringAnotherPlayersTurn) {
    Start({.peers = 3, .seed = 11});
    const int master = MasterIndex();
    const int leaver = (master + 1) % 3;
    LeaveWhen(
        *this,
        [](main& t, online::Peer&) {
            return t.playerturnnumber != t.Net->LocalSeat() && t.Round >= 0 &&
                   t.OnlinePlayerLives[0] >= 0;
        },
        [leaver] { return leaver; });
}

TEST_F(Departures, APlayerLeavesDuringHisOwnTurn) {
    Start({.peers = 3, .seed = 12});
    const int master = MasterIndex();
    const int leaver = (master + 2) % 3;
    LeaveWhen(
        *this,
        [](main& t, online::Peer&) {
            return t.playerturnnumber == t.Net->LocalSeat() && t.GameHasStarted;
        },
        [leaver] { return leaver; });
}

// The contrast of two colours, as for small print.
float Contrast(engine::Color a, engine::Color b) {
    const auto lin = [](float v) {
        return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    const auto lum = [&](engine::Color x) {
        return 0.2126f * lin(x.r) + 0.7152f * lin(x.g) + 0.0722f * lin(x.b);
    };
    const float la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

TEST_F(Departures, TheSeatOfOneWhoLeftKeepsHisNameAndHisCardsGoOutOfView) {
    Start({.peers = 3, .seed = 11});
    const auto leaver = static_cast<std::size_t>((MasterIndex() + 1) % 3);
    const std::size_t watcher = leaver == 0 ? 1 : 0;
    ASSERT_TRUE(PlayUntil(
        [&] {
            return peers_[leaver]->run([&](engine::Engine&) {
                main* t = Table(*peers_[leaver]);
                return t && t->GameHasStarted && t->Round >= 0 && !t->CardsMoving();
            });
        },
        60'000));
    const int seat = peers_[leaver]->run(
        [&](engine::Engine&) { return Table(*peers_[leaver])->Net->LocalSeat(); });
    struct Seen {
        std::string name;
        std::array<int, 3> hand{};
    };
    const Seen before = peers_[watcher]->run([&](engine::Engine&) {
        main* t = Table(*peers_[watcher]);
        return Seen{t->OpponentLabel(seat)->text, t->OnlineCards(seat)};
    });
    ASSERT_FALSE(before.name.empty());
    Leave(leaver);
    ASSERT_TRUE(step_->run_until_all(
        [this](online::Peer& p) {
            main* t = Table(p);
            return !t || (t->NumberOfPlayerDisconnected == 1 && !t->CardsMoving());
        },
        10'000));
    ASSERT_TRUE(step_->advance(500)) << step_->failure();
    // What the watcher's table shows at the seat.
    struct After {
        bool boxShown = true, noticeShown = false, nameShown = false;
        std::string name, says;
        float size = 0;
        engine::Color ink, nameInk, plate;
        std::vector<float> cardLeftEdges; // the cards he held
    };
    const After after = peers_[watcher]->run([&](engine::Engine& e) {
        main& t = *Table(*peers_[watcher]);
        const auto u = static_cast<std::size_t>(seat - 1);
        After a;
        a.boxShown = t.PlayerBox[u]->shown();
        const engine::GameObject* notice = t.PlayerIsDisconnectedText[u];
        a.noticeShown = notice->shown();
        a.says = notice->get<engine::Text>()->text;
        a.size = notice->get<engine::Text>()->size;
        a.ink = notice->get<engine::Text>()->color;
        if (const auto* left = e.scene()->find(fmt::format("Player{}LeftName", seat))) {
            a.nameShown = left->shown();
            a.name = left->get<engine::Text>()->text;
            a.nameInk = left->get<engine::Text>()->color;
        }
        if (const auto* plate = e.scene()->find(fmt::format("Player{}LeftPlate", seat)))
            a.plate = plate->get<engine::Sprite>()->color;
        for (int c : before.hand) {
            if (c < 0) continue;
            const auto& card = t.card(c)->transform();
            a.cardLeftEdges.push_back(card.position().x - 0.035f * card.local_scale().x / 2);
        }
        return a;
    });
    EXPECT_FALSE(after.boxShown) << "the seat is taken out";
    EXPECT_TRUE(after.noticeShown);
    EXPECT_TRUE(after.nameShown);
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.says, "Has left");
    EXPECT_GE(after.size, 0.4f);
    // Both lines read on the plate behind them.
    EXPECT_GE(Contrast(after.ink, after.plate), 4.5f);
    EXPECT_GE(Contrast(after.nameInk, after.plate), 4.5f);
    EXPECT_EQ(after.cardLeftEdges.size(), 3u);
    for (float x : after.cardLeftEdges)
        EXPECT_GT(x, engine::kWorldRight) << "a card he held still in view";
}

TEST_F(Departures, ADepartureDoesNotStopTheAutomaticPassOfThePlayerOnTurn) {
    Start({.peers = 3, .seed = 20});
    auto turnOf = [this](std::size_t k) {
        return peers_[k]->run([this, k](engine::Engine&) {
            main* t = Table(*peers_[k]);
            return t ? t->playerturnnumber : -1;
        });
    };
    // Idle players: the first turns pass by themselves.
    ASSERT_TRUE(IdleUntil([&] { return turnOf(0) >= 1 && playerTurnArmed(); }, 60'000));
    const int turn = turnOf(0);
    // Somebody not on turn leaves while the turn's countdown runs.
    std::size_t leaver = 0;
    for (std::size_t k = 0; k < peers_.size(); ++k)
        if (peers_[k]->run([this, k](engine::Engine&) {
                return Table(*peers_[k])->Net->LocalSeat();
            }) != turn &&
            static_cast<int>(k) != MasterIndex())
            leaver = k;
    Leave(leaver);
    const std::size_t watcher = leaver == 0 ? 1 : 0;
    EXPECT_TRUE(IdleUntil([&] { return turnOf(watcher) != turn; }, 30'000))
        << "the turn of seat " << turn << " never ended";
}

// A player leaves in the middle of his exchange, while its moves run on every table. Nobody has
// heard the end of his turn: on every table his cards go to the used place and what he took
// from the middle goes back there, and no card is pulled by two moves at once.
struct MidExchange {
    const char* name;
    bool all;    // the whole middle, else one card
    int step;    // his step when he leaves: 1 the cards come to him, 2 his cards go to the middle
    bool master; // he is the room's master
};

void PrintTo(const MidExchange& c, std::ostream* os) {
    *os << c.name;
}

class LeavesMidExchange : public OnlineTable, public ::testing::WithParamInterface<MidExchange> {};

std::vector<std::string> CardsThatDidNotArrive(online::Peer& p) {
    std::vector<std::string> lines;
    for (const auto& line : p.engine().log().captured())
        if (line.find("AnimFehler") != std::string::npos) lines.push_back(line);
    return lines;
}

TEST_P(LeavesMidExchange, EveryCardEndsWhereTheTableHasIt) {
    const MidExchange c = GetParam();
    Start({.peers = 3, .seed = 27, .inProcess = true});
    step_->each([](online::Peer& p) { p.engine().log().set_capture(true); });
    const int master = MasterIndex();
    const auto leaverIndex = static_cast<std::size_t>(c.master ? master : (master + 1) % 3);
    auto& leaver = *peers_[leaverIndex];
    auto onLeaver = [&](auto f) {
        return leaver.run([&](engine::Engine&) {
            main* t = Table(leaver);
            return t && f(*t);
        });
    };
    // Nobody taps until his turn has come, after the round's first.
    ASSERT_TRUE(IdleUntil(
        [&] {
            return onLeaver([](main& t) {
                return t.GameHasStarted && t.playerturnnumber == t.Net->LocalSeat() &&
                       playerControll::Timerstart && playerControll::Tasknumber == 0 &&
                       !t.CardsMoving();
            });
        },
        kWholeGame));
    ASSERT_TRUE(leaver.run([&](engine::Engine& e) {
        return c.all ? e.click("AlleTauschenButton") : e.click("MyCard2") && e.click("MidCard3");
    }));
    ASSERT_TRUE(step_->run_until(
        [&] {
            return onLeaver(
                [&](main& t) { return playerControll::Tasknumber == c.step && t.CardsMoving(); });
        },
        5'000));
    Leave(leaverIndex);
    // Long enough for every table to see him go and for every move to end, its finishing wait
    // included.
    ASSERT_TRUE(step_->run_until_all(
        [this](online::Peer& p) {
            main* t = Table(p);
            return t && t->NumberOfPlayerDisconnected == 1 && !t->CardsMoving();
        },
        10'000));
    ASSERT_TRUE(step_->advance(2'000)) << step_->failure();
    for (auto* p : step_->peers()) {
        const auto misplaced =
            p->run([&](engine::Engine&) { return online::Misplaced(*Table(*p)); });
        EXPECT_TRUE(misplaced.empty()) << p->name() << ": " << ::testing::PrintToString(misplaced);
        EXPECT_TRUE(CardsThatDidNotArrive(*p).empty())
            << p->name() << ": " << ::testing::PrintToString(CardsThatDidNotArrive(*p));
    }
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
    for (auto* p : step_->peers())
        EXPECT_TRUE(CardsThatDidNotArrive(*p).empty())
            << p->name() << ": " << ::testing::PrintToString(CardsThatDidNotArrive(*p));
}

INSTANTIATE_TEST_SUITE_P(Moments, LeavesMidExchange,
                         ::testing::Values(MidExchange{"OneCardComing", false, 1, false},
                                           MidExchange{"OneCardGoing", false, 2, false},
                                           MidExchange{"TheMiddleComing", true, 1, false},
                                           MidExchange{"HisCardsGoing", true, 2, false},
                                           MidExchange{"TheMasterOneCardGoing", false, 2, true},
                                           MidExchange{"TheMasterTheMiddleComing", true, 1, true}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Departures, TheMasterLeavesWhileACardMoves) {
    Start({.peers = 3, .seed = 13});
    LeaveWhen(
        *this, [](main& t, online::Peer&) { return t.GameHasStarted && t.CardsMoving(); },
        [this] { return MasterIndex(); });
}

// The master leaves while a turn is on its way to the next seat, and the new master takes it
// over. The player on turn exchanges a card at once, or once the table has come to rest, and his
// turn must go on to its end either way.
struct MasterLeaves {
    const char* name;
    // Everybody passes until the master leaves, so that the middle is replaced.
    bool passing;
    // When the master leaves, read on his table.
    bool (*when)(main&);
    bool tapAtRest;
};

void PrintTo(const MasterLeaves& c, std::ostream* os) {
    *os << c.name;
}

// His turn is handed on by the departure before his last moves have finished; their finish must
// not count as a step of the next seat's turn. The next seat is the new master's own.
bool HisCardsGoBack(main& t) {
    return t.playerturnnumber == t.Net->LocalSeat() && playerControll::Tasknumber == 2 &&
           t.CardsMoving();
}
// He has handed the turn on and replaces the middle; the next seat has not been asked yet.
bool ANewMiddleComes(main& t) {
    return t.newMidcardAnim > 0 && t.playerturnnumber != t.Net->LocalSeat();
}

class MasterLeavesOnTheWay : public OnlineTable,
                             public ::testing::WithParamInterface<MasterLeaves> {};

TEST_P(MasterLeavesOnTheWay, ThePlayerOnTurnStillEndsHisTurn) {
    const MasterLeaves c = GetParam();
    Start({.peers = 3, .seed = 23, .inProcess = true});
    const int oldMaster = MasterIndex();
    auto& leaver = *peers_[static_cast<std::size_t>(oldMaster)];
    auto leaves = [&] {
        return leaver.run([&](engine::Engine&) {
            main* t = Table(leaver);
            return t && !t->GameEnd && c.when(*t);
        });
    };
    if (c.passing) {
        ASSERT_TRUE(step_->run_until(
            [&] {
                if (leaves()) return true;
                step_->each([](online::Peer& p) { p.engine().click("SchiebenButton"); });
                return false;
            },
            kWholeGame));
    } else {
        ASSERT_TRUE(PlayUntil(leaves, kWholeGame));
    }
    Leave(static_cast<std::size_t>(oldMaster));

    online::Peer* onTurn = nullptr;
    int seat = -1;
    ASSERT_TRUE(step_->run_until(
        [&] {
            for (auto* p : step_->peers())
                if (p->run([&](engine::Engine&) {
                        main* t = Table(*p);
                        seat = t ? t->Net->LocalSeat() : -1;
                        return t && t->playerturnnumber == seat && playerControll::Timerstart &&
                               playerControll::Tasknumber == 0;
                    })) {
                    onTurn = p;
                    return true;
                }
            return false;
        },
        30'000));
    if (c.tapAtRest) {
        ASSERT_TRUE(step_->run_until(
            [&] {
                auto moving =
                    step_->each([this](online::Peer& p) { return Table(p)->CardsMoving(); });
                return std::find(moving.begin(), moving.end(), true) == moving.end();
            },
            30'000));
    }
    ASSERT_TRUE(
        onTurn->run([](engine::Engine& e) { return e.click("MyCard1") && e.click("MidCard1"); }));
    EXPECT_TRUE(step_->run_until(
        [&] {
            auto turns =
                step_->each([this](online::Peer& p) { return Table(p)->playerturnnumber; });
            return std::all_of(turns.begin(), turns.end(), [seat](int t) { return t != seat; });
        },
        30'000))
        << "the turn of seat " << seat << " never ended";
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, MasterLeavesOnTheWay,
    ::testing::Values(MasterLeaves{"HisCardsGoBackTapAtOnce", false, HisCardsGoBack, false},
                      MasterLeaves{"HisCardsGoBackTapAtRest", false, HisCardsGoBack, true},
                      MasterLeaves{"ANewMiddleComesTapAtOnce", true, ANewMiddleComes, false},
                      MasterLeaves{"ANewMiddleComesTapAtRest", true, ANewMiddleComes, true}),
    [](const auto& c) { return std::string(c.param.name); });

// The master takes a departure it had not seen yet at the start of its own round end and sends
// its state then, before it has taken the round's lives; the others get that state after their
// own round end. The lives they took stay taken.
struct StaleState {
    const char* name;
    int peers;
    bool fill;
};

void PrintTo(const StaleState& c, std::ostream* os) {
    *os << c.name;
}

class StateAfterTheRoundEnd : public OnlineTable,
                              public ::testing::WithParamInterface<StaleState> {};

TEST_P(StateAfterTheRoundEnd, DoesNotGiveTheLostLivesBack) {
    const StaleState c = GetParam();
    Start({.peers = c.peers, .fill = c.fill, .seed = 24, .inProcess = true});
    auto& master = *peers_[static_cast<std::size_t>(MasterIndex())];
    // Every seat's lives, the computers' from their records.
    using Lives = std::array<int, 6>;
    auto livesOf = [](const main& t) {
        Lives l{};
        for (std::size_t s = 0; s < 4; ++s)
            l[s] = t.OnlinePlayerLives[s];
        l[4] = t.Player[2] ? t.Player[2]->Lives : -9;
        l[5] = t.Player[3] ? t.Player[3]->Lives : -9;
        return l;
    };
    std::optional<Lives> inRound;
    ASSERT_TRUE(PlayUntil(
        [&] {
            auto ended = step_->each([this](online::Peer& p) {
                main* t = Table(p);
                return t && t->Timerstart && !t->GameEnd;
            });
            const Lives now = master.run([&](engine::Engine&) { return livesOf(*Table(master)); });
            if (std::find(ended.begin(), ended.end(), false) != ended.end()) {
                inRound = now;
                return false;
            }
            return inRound && now != *inRound;
        },
        kWholeGame));
    const Lives taken = master.run([&](engine::Engine&) {
        main& t = *Table(master);
        const Lives after = livesOf(t);
        std::copy_n(inRound->begin(), 4, t.OnlinePlayerLives.begin());
        t.Player[2]->Lives = (*inRound)[4];
        t.Player[3]->Lives = (*inRound)[5];
        t.SyncData();
        std::copy_n(after.begin(), 4, t.OnlinePlayerLives.begin());
        t.Player[2]->Lives = after[4];
        t.Player[3]->Lives = after[5];
        return after;
    });
    ASSERT_TRUE(step_->settle()) << step_->failure();
    for (const Lives& l : step_->each([&](online::Peer& p) { return livesOf(*Table(p)); }))
        EXPECT_EQ(l, taken);
}

INSTANTIATE_TEST_SUITE_P(Rooms, StateAfterTheRoundEnd,
                         ::testing::Values(StaleState{"ThreeHumans", 3, false},
                                           StaleState{"TwoHumansWithComputers", 2, true}),
                         [](const auto& c) { return std::string(c.param.name); });

// Somebody knocks and leaves before the turn is back at his seat: everybody else still has his
// last turn, and the round ends where the knocker's would have been.
struct KnockerLeaves {
    const char* name;
    bool master;
};

void PrintTo(const KnockerLeaves& c, std::ostream* os) {
    *os << c.name;
}

class TheKnockerLeaves : public OnlineTable, public ::testing::WithParamInterface<KnockerLeaves> {};

TEST_P(TheKnockerLeaves, TheRoundEndsAfterEverybodysLastTurn) {
    const KnockerLeaves c = GetParam();
    Start({.peers = 3, .seed = 25, .inProcess = true});
    int knocker = -1;
    ASSERT_TRUE(PlayUntil(
        [&] {
            for (std::size_t k = 0; k < peers_.size(); ++k) {
                auto& p = *peers_[k];
                const bool knocked = p.run([&](engine::Engine&) {
                    main* t = Table(p);
                    return t && !t->GameEnd && !t->Timerstart && t->IsMasterClient == c.master &&
                           t->TappedPlayer == t->Net->LocalSeat() &&
                           t->playerturnnumber != t->TappedPlayer && !t->HandOverPending();
                });
                if (knocked) knocker = static_cast<int>(k);
            }
            return knocker >= 0;
        },
        kWholeGame));
    Leave(static_cast<std::size_t>(knocker));
    auto& watcher = *step_->peers().front();
    std::vector<int> turns;
    ASSERT_TRUE(PlayUntil(
        [&] {
            const int turn = watcher.run([&](engine::Engine&) {
                main* t = Table(watcher);
                return t->Timerstart || t->GameEnd ? -1 : t->playerturnnumber;
            });
            if (turn == -1) return true;
            if (turns.empty() || turns.back() != turn) turns.push_back(turn);
            return false;
        },
        120'000))
        << "the round did not end";
    std::vector<int> once = turns;
    std::sort(once.begin(), once.end());
    EXPECT_EQ(std::unique(once.begin(), once.end()), once.end())
        << "a seat had a second turn after the knock: " << ::testing::PrintToString(turns);
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
}

INSTANTIATE_TEST_SUITE_P(Knockers, TheKnockerLeaves,
                         ::testing::Values(KnockerLeaves{"AnotherPlayer", false},
                                           KnockerLeaves{"TheMaster", true}),
                         [](const auto& c) { return std::string(c.param.name); });

// The turn has just been handed to a player, or is on its way to him, when he leaves: the turn
// goes on from his seat once, also when the master leaves right after him.
struct TurnOnItsWay {
    const char* name;
    int peers;
    // Everybody passes until he leaves, so that the middle is replaced; else nobody taps.
    bool passing;
    // When he leaves, read on the master's table with his seat.
    bool (*when)(const main& master, int seat);
    // The master leaves too, as soon as every table has seen the first go.
    bool masterFollows;
};

void PrintTo(const TurnOnItsWay& c, std::ostream* os) {
    *os << c.name;
}

// The master has handed the turn to him and replaces the middle before he tells him.
bool WhileANewMiddleComes(const main& m, int seat) {
    return m.playerturnnumber == seat && m.newMidcardAnim > 0;
}

// His turn has begun.
bool InHisTurn(const main& m, int seat) {
    return m.GameHasStarted && m.playerturnnumber == seat && !m.HandOverPending() &&
           !m.CardsMoving();
}

class TurnOnItsWayLeaves : public OnlineTable,
                           public ::testing::WithParamInterface<TurnOnItsWay> {};

TEST_P(TurnOnItsWayLeaves, TheTurnGoesOnFromHisSeatOnce) {
    const TurnOnItsWay c = GetParam();
    Start({.peers = c.peers, .seed = 28, .inProcess = true});
    // The turns each table gives as the master, a round's end between rounds as -1.
    struct GivenTurns : TableObserver {
        std::vector<int> seats;
        void OnTurn(const main&, int seat) override { seats.push_back(seat); }
        void OnRoundEnd(const main&) override { seats.push_back(-1); }
    };
    std::vector<GivenTurns> given(peers_.size());
    for (std::size_t k = 0; k < peers_.size(); ++k)
        peers_[k]->run([&, k](engine::Engine&) { Table(*peers_[k])->Observer = &given[k]; });
    const auto masterIndex = static_cast<std::size_t>(MasterIndex());
    auto& master = *peers_[masterIndex];
    int leaver = -1;
    auto found = [&] {
        for (std::size_t k = 0; k < peers_.size(); ++k) {
            if (k == masterIndex) continue;
            const int seat = peers_[k]->run([&](engine::Engine&) {
                const main* t = Table(*peers_[k]);
                return t ? t->Net->LocalSeat() : -1;
            });
            if (master.run([&](engine::Engine&) {
                    const main* t = Table(master);
                    return t && !t->GameEnd && !t->Timerstart && c.when(*t, seat);
                }))
                leaver = static_cast<int>(k);
        }
        return leaver >= 0;
    };
    ASSERT_TRUE(step_->run_until(
        [&] {
            if (found()) return true;
            if (c.passing) step_->each([](online::Peer& p) { p.engine().click("SchiebenButton"); });
            return false;
        },
        kWholeGame));
    Leave(static_cast<std::size_t>(leaver));
    if (c.masterFollows) {
        ASSERT_TRUE(step_->run_until_all(
            [this](online::Peer& p) {
                const main* t = Table(p);
                return t && t->NumberOfPlayerDisconnected == 1;
            },
            5'000));
        Leave(masterIndex);
    }
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame))
        << "the game got stuck after peer " << leaver << " left";
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
    for (const auto& g : given) {
        const bool twice = std::adjacent_find(g.seats.begin(), g.seats.end(), [](int a, int b) {
                               return a == b && a != -1;
                           }) != g.seats.end();
        EXPECT_FALSE(twice) << "a seat was given the same turn twice: "
                            << ::testing::PrintToString(g.seats);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, TurnOnItsWayLeaves,
    ::testing::Values(TurnOnItsWay{"WhileANewMiddleComes", 3, true, WhileANewMiddleComes, false},
                      TurnOnItsWay{"InHisTurnTheMasterRightAfter", 4, false, InHisTurn, true}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(Departures, AStateWrittenBeforeADepartureDoesNotBringTheSeatBack) {
    // A player leaves in another's turn. The master then sends the state as his table had it
    // the moment before it saw him go, as a hand-over's may be: the seat stays out on every
    // table, and the turn never comes to it.
    Start({.peers = 3, .seed = 30, .inProcess = true});
    const auto master = static_cast<std::size_t>(MasterIndex());
    const auto leaver = (master + 2) % 3;
    auto& boss = *peers_[master];
    ASSERT_TRUE(IdleUntil(
        [&] {
            return boss.run([&](engine::Engine&) {
                const main* t = Table(boss);
                return t && t->GameHasStarted && t->playerturnnumber == t->Net->LocalSeat() &&
                       playerControll::Timerstart && !t->CardsMoving();
            });
        },
        kWholeGame));
    const auto lives = boss.run([&](engine::Engine&) { return Table(boss)->OnlinePlayerLives; });
    const int seat = peers_[leaver]->run(
        [&](engine::Engine&) { return Table(*peers_[leaver])->Net->LocalSeat(); });
    Leave(leaver);
    ASSERT_TRUE(step_->run_until_all(
        [this](online::Peer& p) {
            const main* t = Table(p);
            return t && t->NumberOfPlayerDisconnected == 1 && !t->CardsMoving();
        },
        5'000));
    boss.run([&](engine::Engine&) {
        main& t = *Table(boss);
        t.Net->Rpc("SetData2", RpcTarget::Others,
                   {t.Playerinrowhaswipe, t.TappedPlayer, t.Playerstart, t.playerturnnumber,
                    t.Round, std::vector<int>(lives.begin(), lives.end()), t.Topcard, t.midCard1,
                    t.midCard2, t.midCard3, t.NewMidCardMixed});
    });
    ASSERT_TRUE(step_->settle()) << step_->failure();
    for (auto* p : step_->peers())
        EXPECT_EQ(p->run([&](engine::Engine&) {
            return Table(*p)->OnlinePlayerLives[static_cast<std::size_t>(seat - 1)];
        }),
                  -1)
            << p->name();
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame))
        << "the game got stuck after seat " << seat << " left";
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
}

TEST_F(Departures, AStateWrittenBeforeAnExchangeReachedTheSenderKeepsTheMiddle) {
    // A player takes the whole middle, and a third table has his report of it. The master's
    // state then brings the middle from before the exchange, as a new master's right after a
    // departure may, written before the report reached him: the third table keeps the middle
    // the player gave it, takes his moves and plays on in step.
    Start({.peers = 3, .seed = 30, .inProcess = true});
    step_->each([](online::Peer& p) { p.engine().log().set_capture(true); });
    const auto master = static_cast<std::size_t>(MasterIndex());
    auto& boss = *peers_[master];
    auto& player = *peers_[(master + 1) % 3];
    auto& third = *peers_[(master + 2) % 3];
    ASSERT_TRUE(IdleUntil(
        [&] {
            return player.run([&](engine::Engine&) {
                const main* t = Table(player);
                return t && t->GameHasStarted && t->playerturnnumber == t->Net->LocalSeat() &&
                       playerControll::Timerstart && playerControll::Tasknumber == 0 &&
                       !t->CardsMoving();
            });
        },
        kWholeGame));
    const int seat = player.run([&](engine::Engine&) { return Table(player)->Net->LocalSeat(); });
    const auto before = player.run([&](engine::Engine&) {
        const main& t = *Table(player);
        return std::array<int, 3>{t.midCard1, t.midCard2, t.midCard3};
    });
    const auto hand = player.run([&](engine::Engine&) { return Table(player)->OnlineCards(seat); });
    ASSERT_TRUE(player.run([](engine::Engine& e) { return e.click("AlleTauschenButton"); }));
    ASSERT_TRUE(step_->run_until(
        [&] {
            return third.run([&](engine::Engine&) {
                const main& t = *Table(third);
                return t.OnlineCards(seat) == before;
            });
        },
        5'000));
    boss.run([&](engine::Engine&) {
        main& t = *Table(boss);
        const auto& lives = t.OnlinePlayerLives;
        t.Net->Rpc("SetData2", RpcTarget::Others,
                   {t.Playerinrowhaswipe, t.TappedPlayer, t.Playerstart, t.playerturnnumber,
                    t.Round, std::vector<int>(lives.begin(), lives.end()), t.Topcard, before[0],
                    before[1], before[2], t.NewMidCardMixed});
    });
    ASSERT_TRUE(step_->settle()) << step_->failure();
    const auto middle = third.run([&](engine::Engine&) {
        const main& t = *Table(third);
        return std::array<int, 3>{t.midCard1, t.midCard2, t.midCard3};
    });
    EXPECT_EQ(middle, hand);
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
    for (auto* p : step_->peers())
        for (const auto& line : p->engine().log().captured())
            EXPECT_EQ(line.find("refused"), std::string::npos) << p->name() << ": " << line;
}

TEST_F(Departures, APlayerLeftAloneEndsTheGameWhenTheMasterOnlyWatches) {
    // The master is out and watches the other two. One of them leaves while the round's end
    // shows, and the other's table sees it only after the master has ended the game on its own
    // (his countdown ran a moment longer): that table ends the game itself.
    Start({.peers = 3, .seed = 32, .inProcess = true});
    const auto master = static_cast<std::size_t>(MasterIndex());
    auto roundEndWithTheMasterOut = [&] {
        const auto shown = step_->each([this](online::Peer& p) {
            const main* t = Table(p);
            return t && t->Timerstart && !t->GameEnd && t->PlayerLived == 2;
        });
        if (std::find(shown.begin(), shown.end(), false) != shown.end()) return false;
        return peers_[master]->run([&](engine::Engine&) {
            const main* t = Table(*peers_[master]);
            return t->OnlinePlayerLives[static_cast<std::size_t>(t->Net->LocalSeat() - 1)] == -1;
        });
    };
    ASSERT_TRUE(PlayUntil(roundEndWithTheMasterOut, kWholeGame));
    const auto leaver = (master + 1) % 3;
    const auto last = (master + 2) % 3;
    peers_[last]->run([&](engine::Engine&) { Table(*peers_[last])->TimerstartTime += 1000; });
    Leave(leaver);
    EXPECT_TRUE(step_->run_until_all(
        [this](online::Peer& p) {
            const main* t = Table(p);
            return t && t->GameEnd;
        },
        30'000))
        << "a table did not end the game";
    const int rank = peers_[last]->run(
        [&](engine::Engine&) { return Table(*peers_[last])->ThisOnlinePlayerRank; });
    EXPECT_EQ(rank, 1);
}

TEST_F(Departures, APlayerLeavingDuringARowOfPassesShortensIt) {
    // Everybody passes. Before the last pass of a row somebody who is neither on turn nor the
    // master leaves: that pass ends the row, and the middle is replaced.
    Start({.peers = 3, .seed = 26, .inProcess = true});
    auto passEveryone = [this] {
        step_->each([](online::Peer& p) { p.engine().click("SchiebenButton"); });
    };
    int leaver = -1;
    ASSERT_TRUE(step_->run_until(
        [&] {
            for (std::size_t k = 0; k < peers_.size(); ++k) {
                auto& p = *peers_[k];
                const bool bystander = p.run([&](engine::Engine&) {
                    main* t = Table(p);
                    return t && !t->IsMasterClient && t->GameHasStarted && !t->Timerstart &&
                           t->playerturnnumber >= 1 && t->playerturnnumber != t->Net->LocalSeat() &&
                           !t->HandOverPending() && !t->CardsMoving() &&
                           t->Playerinrowhaswipe == t->PlayerLived - 2;
                });
                if (bystander) leaver = static_cast<int>(k);
            }
            if (leaver >= 0) return true;
            passEveryone();
            return false;
        },
        kWholeGame));
    Leave(static_cast<std::size_t>(leaver));
    auto& watcher = *step_->peers().front();
    auto topcard = [&] {
        return watcher.run([&](engine::Engine&) { return Table(watcher)->Topcard; });
    };
    const int before = topcard();
    EXPECT_TRUE(step_->run_until(
        [&] {
            if (topcard() != before) return true;
            passEveryone();
            return false;
        },
        20'000))
        << "the middle was not replaced after the row of passes";
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
}

TEST_F(Departures, ANewMasterChecksAReportAgainstTheTurnItBelongsTo) {
    // Everybody passes. The moment the master's hand-over reaches another peer, that peer's own
    // hand-over still waits; should it become the master then, the report of the seat now on
    // turn belongs to the turn the master's state has just begun.
    Start({.peers = 4, .seed = 27, .inProcess = true});
    std::vector<int> seen(peers_.size(), -1);
    int checked = 0;
    ASSERT_TRUE(step_->run_until(
        [&] {
            for (std::size_t k = 0; k < peers_.size(); ++k) {
                auto& p = *peers_[k];
                p.run([&](engine::Engine&) {
                    main* t = Table(p);
                    if (!t) return;
                    const int s = t->playerturnnumber;
                    const bool handedOn = s != seen[k];
                    seen[k] = s;
                    if (!handedOn || t->IsMasterClient || !t->GameHasStarted || t->Timerstart ||
                        s < 1 || s == t->Net->LocalSeat() || t->Playerinrowhaswipe < 0)
                        return;
                    const main::CallFrom from{false, s};
                    EXPECT_EQ(t->CheckVariablen(from, t->Playerinrowhaswipe + 1, t->TappedPlayer),
                              "")
                        << "seat " << s << "'s pass, seen by seat " << t->Net->LocalSeat();
                    EXPECT_NE(t->CheckVariablen(from, t->Playerinrowhaswipe + 2, t->TappedPlayer),
                              "")
                        << "two passes in one turn";
                    ++checked;
                });
            }
            if (checked >= 6) return true;
            step_->each([](online::Peer& p) { p.engine().click("SchiebenButton"); });
            return false;
        },
        kWholeGame));
}

TEST_F(Departures, TheNewMastersOwnHandOverToAComputerIsNotTakenOverAgain) {
    // Two people and two computers; the second person is out and watches. The master leaves in
    // his turn: the watcher, now the master, hands that turn on to a computer seat himself. The
    // computer decides once in that turn, as in every other.
    Start({.peers = 2, .fill = true, .seed = 29, .inProcess = true, .kiLevel = 2});
    struct ComputerTurns : TableObserver {
        int turns = 0;
        void OnTurn(const main& t, int seat) override {
            if ((seat == 3 && t.Player3isKI) || (seat == 4 && t.Player4isKI)) ++turns;
        }
    };
    std::array<ComputerTurns, 2> observed;
    std::array<std::vector<std::int64_t>, 2> decisions;
    for (std::size_t k = 0; k < 2; ++k)
        peers_[k]->run([&, k](engine::Engine&) {
            main& t = *Table(*peers_[k]);
            t.Observer = &observed[k];
            t.Player[2]->DecisionNanos = &decisions[k];
            t.Player[3]->DecisionNanos = &decisions[k];
        });
    const int master = MasterIndex();
    auto& leaver = *peers_[static_cast<std::size_t>(master)];
    auto& watcher = *peers_[static_cast<std::size_t>(1 - master)];
    ASSERT_TRUE(PlayUntil(
        [&] {
            return watcher.run([&](engine::Engine&) {
                main* t = Table(watcher);
                const int own = t ? t->Net->LocalSeat() : 0;
                return t && !t->GameEnd && !t->Timerstart && own >= 1 &&
                       t->OnlinePlayerLives[static_cast<std::size_t>(own - 1)] == -1;
            });
        },
        kWholeGame));
    ASSERT_TRUE(PlayUntil(
        [&] {
            return leaver.run([&](engine::Engine&) {
                main* t = Table(leaver);
                return t && !t->GameEnd && !t->Timerstart && t->GameHasStarted &&
                       t->playerturnnumber == t->Net->LocalSeat() && !t->HandOverPending();
            });
        },
        kWholeGame));
    Leave(static_cast<std::size_t>(master));
    const std::size_t w = static_cast<std::size_t>(1 - master);
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_GT(observed[w].turns, 0);
    EXPECT_EQ(static_cast<int>(decisions[w].size()), observed[w].turns);
}

TEST_F(Departures, TheMasterLeavesDuringAComputerTurn) {
    Start({.peers = 2, .fill = true, .seed = 14});
    LeaveWhen(
        *this, [](main& t, online::Peer&) { return t.playerturnnumber >= 3 && t.GameHasStarted; },
        [this] { return MasterIndex(); });
}

TEST_F(Departures, TheMasterLeavesBeforeTheFirstRound) {
    Start({.peers = 3, .seed = 15});
    Leave(static_cast<std::size_t>(MasterIndex()));
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
}

TEST_F(Departures, TheLastOpponentLeavingWinsTheGame) {
    Start({.peers = 2, .seed = 16});
    ASSERT_TRUE(PlayUntil(
        [this] {
            return peers_[1]->run([this](engine::Engine&) {
                main* t = Table(*peers_[1]);
                return t && t->GameHasStarted;
            });
        },
        60'000));
    Leave(0);
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, 60'000));
    const int rank =
        peers_[1]->run([this](engine::Engine&) { return Table(*peers_[1])->ThisOnlinePlayerRank; });
    EXPECT_EQ(rank, 1);
}

TEST_F(OnlineTable, CallsThatReachALatePeerWaitForItsTable) {
    // The master deals as soon as the late peer's table has said it is ready; what the master
    // sent before that (seats, names) waited in the late peer's client.
    Start({.peers = 3, .seed = 17, .lastPeerLateMs = 1500});
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
    const auto names = step_->each([this](online::Peer& p) {
        main* t = Table(p);
        return std::array<std::string, 3>{t->Opponent1->text, t->Opponent2->text,
                                          t->Opponent3->text};
    });
    for (const auto& n : names) {
        EXPECT_EQ(n, names[0]);
        EXPECT_EQ(n[2], "P3");
    }
}

TEST_F(OnlineTable, APlayerWhoLeavesBeforeHisTableIsReadyDoesNotHoldTheStart) {
    Start({.peers = 3, .seed = 21, .lastPeerLateMs = 1500, .lastPeerLeavesInstead = true});
    ASSERT_TRUE(PlayUntil([this] { return AllGamesOver(); }, kWholeGame));
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
}

TEST_F(OnlineTable, WhatOnlyTheMasterMaySendIsRefusedFromAnybodyElse) {
    Start({.peers = 2, .seed = 22});
    const int master = MasterIndex();
    auto& other = *peers_[static_cast<std::size_t>(1 - master)];
    auto& boss = *peers_[static_cast<std::size_t>(master)];
    ASSERT_TRUE(PlayUntil(
        [&] {
            return boss.run([&](engine::Engine&) {
                main* t = Table(boss);
                // The master's own turn: the other peer's state would not be taken either way.
                return t && t->midCard1 != -1 && t->playerturnnumber == t->Net->LocalSeat() &&
                       !t->CardsMoving();
            });
        },
        60'000));
    auto mid = [&] {
        return boss.run([&](engine::Engine&) {
            main* t = Table(boss);
            return std::array<int, 4>{t->midCard1, t->midCard2, t->midCard3, t->Topcard};
        });
    };
    const auto before = mid();
    other.run([&](engine::Engine&) {
        main* t = Table(other);
        // A new round, a deck of its own and a state message with another middle.
        t->Net->Rpc("Newround", RpcTarget::Others, {});
        std::vector<int> picks(32, 0);
        t->Net->Rpc("SetCardSVariablen", RpcTarget::Others, {picks, picks, picks, picks});
        t->Net->Rpc("SetData2", RpcTarget::Others,
                    {-1, -1, 1, 2, 0, std::vector<int>{3, 3, 3, 3}, 5, 0, 1, 2, false});
    });
    ASSERT_TRUE(step_->settle());
    EXPECT_EQ(mid(), before);
}

TEST_F(OnlineTable, IdlePlayersPassOnOnceTheMiddleCanNoLongerBeReplaced) {
    // Nobody taps: every turn is the automatic pass. Once the reshuffled pile is used up a full
    // row of passes replaces nothing and ends nothing: the passes go on being counted.
    Start({.peers = 2, .seed = 18, .inProcess = true});
    auto& master = *peers_[static_cast<std::size_t>(MasterIndex())];
    struct Seen {
        int wipes = -1, lives = 0;
        bool usedUp = false, roundOver = false;
        std::array<int, 3> mid{};
    };
    auto seen = [&] {
        return master.run([&](engine::Engine&) {
            Seen s;
            const main* t = Table(master);
            if (!t) return s;
            s.wipes = t->Playerinrowhaswipe;
            s.lives = t->OnlinePlayerLives[0] + t->OnlinePlayerLives[1];
            s.usedUp = t->NewMidCardMixed && t->Topcard == -1;
            s.roundOver = t->Timerstart || t->GameEnd;
            s.mid = {t->midCard1, t->midCard2, t->midCard3};
            return s;
        });
    };
    ASSERT_TRUE(IdleUntil([&] { return seen().usedUp; }, 3'600'000));
    const Seen before = seen();
    ASSERT_FALSE(before.roundOver);
    // Two more rows than the two players make.
    ASSERT_TRUE(IdleUntil([&] { return seen().wipes >= 4 || seen().roundOver; }, 600'000));
    const Seen after = seen();
    EXPECT_FALSE(after.roundOver);
    EXPECT_EQ(after.lives, before.lives);
    EXPECT_EQ(after.mid, before.mid);
}

TEST_F(OnlineTable, ALostConnectionTakesEveryPlayerBackToTheMenuWithAMessage) {
    Start({.peers = 2, .seed = 19});
    ASSERT_TRUE(PlayUntil(
        [this] {
            return peers_[0]->run([this](engine::Engine&) {
                main* t = Table(*peers_[0]);
                return t && t->GameHasStarted;
            });
        },
        60'000));
    server_->stop();
    for (auto& p : peers_) {
        const bool back = p->run([](engine::Engine& e) {
            return e.run_until([&e] { return e.scene_index() == kMenuSceneIndex; }, 30'000);
        });
        EXPECT_TRUE(back);
        EXPECT_EQ(p->run([](engine::Engine& e) {
            return settings::read(e.store(), settings::keys::OnlineNotice);
        }),
                  "ConnectionLost");
    }
}

} // namespace
} // namespace tableonline
