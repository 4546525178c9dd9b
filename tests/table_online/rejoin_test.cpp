// A player's connection lost during an online game and taken back, on the real game scene
// against the real room server in process: the dropped app says so and waits, the others show
// his seat as reconnecting and go on, and once he is back every table agrees again with every
// card in one place; after the room's grace his seat is given up as a departure.
#include "tests/table_online/table_fixture.hpp"

#include "app/game_scene.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"
#include "tools/online/in_process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tableonline {
namespace {

enum class Who { AnotherSeat, SeatOnTurn, Master, TwoAtOnce };
enum class When { InATurn, CardsMoving, RoundEndPanel };

struct Drop {
    const char* name;
    int peers;
    bool fill;
    Who who;
    When when;
    std::int64_t outageMs;
};

void PrintTo(const Drop& d, std::ostream* os) {
    *os << d.name;
}

class Rejoin : public OnlineTable, public ::testing::WithParamInterface<Drop> {
protected:
    int SeatOf(std::size_t k) {
        return peers_[k]->run([](engine::Engine&) { return playerControll::Playernumber; });
    }
    // Runs f on peer k's thread with its table.
    template <class F> auto OnTable(std::size_t k, F f) {
        online::Peer& p = *peers_[k];
        return p.run([&](engine::Engine&) { return f(Table(p)); });
    }
    bool Awaiting(std::size_t k) {
        return OnTable(k, [](main* t) { return t && t->AwaitingTable(); });
    }
    std::string ConnectionNotice(std::size_t k) {
        return OnTable(k, [](main* t) {
            return t && t->ConnectionText ? t->ConnectionText->text : std::string{};
        });
    }
    // What peer k's table shows at a seat: the notice's text when it is shown.
    std::string SeatNotice(std::size_t k, int seat) {
        return OnTable(k, [seat](main* t) {
            if (!t) return std::string{};
            auto* notice = t->PlayerIsDisconnectedText[static_cast<std::size_t>(seat - 1)];
            if (!notice || !notice->active_self()) return std::string{};
            auto* text = notice->get<engine::Text>();
            return text ? text->text : std::string{};
        });
    }
    bool RoundEndShown() {
        for (std::size_t k = 0; k < peers_.size(); ++k)
            if (OnTable(k, [](main* t) {
                    return t && t->RoundEndGameObject &&
                           t->RoundEndGameObject->transform().local_scale().x > 0.5f;
                }))
                return true;
        return false;
    }
    bool AnyCardMoving() {
        for (std::size_t k = 0; k < peers_.size(); ++k)
            if (OnTable(k, [](main* t) { return t && t->CardsMoving(); })) return true;
        return false;
    }
    int Turn(std::size_t k) {
        return OnTable(k, [](main* t) { return t ? t->playerturnnumber : -1; });
    }

    // At a settled moment every table is compared with the first and with itself (every card
    // where it holds it); returns how many moments were compared so far.
    int CompareWhenSettled(int& compared) {
        const auto settled = step_->each([this](online::Peer& p) {
            main* t = Table(p);
            // The round end lays the hands out elsewhere: it is no moment to compare.
            const bool panel =
                t && (t->Timerstart || (t->RoundEndGameObject &&
                                        t->RoundEndGameObject->transform().local_scale().x > 0.5f));
            return t && t->OnlineGame && !t->CardsMoving() && !t->HandOverPending() &&
                   !t->AwaitingTable() && t->playerturnnumber >= 1 && !t->GameEnd && !panel;
        });
        if (std::find(settled.begin(), settled.end(), false) != settled.end()) return compared;
        const auto views = step_->each([this](online::Peer& p) { return View(p); });
        for (const auto& v : views)
            if (v.turn != views[0].turn) return compared;
        ++compared;
        for (std::size_t k = 1; k < views.size(); ++k)
            if (!(views[k] == views[0]) && disagreements_++ == 0)
                firstDisagreement_ = "peer 0: " + Describe(views[0]) + "\n  peer " +
                                     std::to_string(k) + ": " + Describe(views[k]);
        const auto misplaced = step_->each([this](online::Peer& p) {
            const main* t = Table(p);
            return t ? Misplaced(*t) : std::vector<std::string>{};
        });
        for (std::size_t k = 0; k < misplaced.size(); ++k)
            if (!misplaced[k].empty() && disagreements_++ == 0)
                firstDisagreement_ = "at " + std::to_string(step_->now()) + " ms on peer " +
                                     std::to_string(k) + ": " + misplaced[k].front();
        return compared;
    }

    // The peers to drop, once the moment has come.
    std::vector<std::size_t> Victims(const Drop& d) {
        const auto master = static_cast<std::size_t>(MasterIndex());
        std::vector<std::size_t> v;
        const auto others = [&] {
            std::vector<std::size_t> o;
            for (std::size_t k = 0; k < peers_.size(); ++k)
                if (k != master) o.push_back(k);
            return o;
        }();
        switch (d.who) {
        case Who::Master:
            return {master};
        case Who::TwoAtOnce:
            return {others[0], others.back() == others[0] ? master : others.back()};
        case Who::SeatOnTurn:
            for (std::size_t k : others)
                if (Turn(k) == SeatOf(k)) return {k};
            return {};
        case Who::AnotherSeat:
            for (std::size_t k : others)
                if (Turn(k) != SeatOf(k) && Turn(k) >= 1) return {k};
            return {};
        }
        return v;
    }
};

TEST_P(Rejoin, TheDroppedPlayerComesBackToHisSeatAndEveryTableAgrees) {
    const Drop d = GetParam();
    GameOptions o;
    o.peers = d.peers;
    o.fill = d.fill;
    o.inProcess = true;
    o.seed = 7;
    Start(o);
    ASSERT_FALSE(HasFatalFailure());

    std::vector<std::size_t> victims;
    const bool found = PlayUntil(
        [&] {
            bool moment = Turn(0) >= 1;
            if (d.when == When::CardsMoving) moment = moment && AnyCardMoving();
            if (d.when == When::RoundEndPanel) moment = RoundEndShown();
            if (!moment) return false;
            victims = Victims(d);
            return !victims.empty();
        },
        240'000);
    ASSERT_TRUE(found) << "the moment to drop never came";
    std::vector<int> seats;
    for (std::size_t k : victims) {
        seats.push_back(SeatOf(k));
        peers_[k]->cable()->unplug();
    }
    PlayUntil([] { return false; }, 1'000);
    for (std::size_t i = 0; i < victims.size(); ++i) {
        EXPECT_TRUE(Awaiting(victims[i]));
        EXPECT_EQ(ConnectionNotice(victims[i]), "Connection lost, reconnecting…");
    }
    // Another table marks the seat with the time the room still keeps it.
    for (std::size_t k = 0; k < peers_.size(); ++k) {
        if (std::find(victims.begin(), victims.end(), k) != victims.end()) continue;
        for (int seat : seats)
            EXPECT_EQ(SeatNotice(k, seat).rfind("reconnecting… ", 0), 0u)
                << "peer " << k << " seat " << seat << ": " << SeatNotice(k, seat);
        break;
    }

    PlayUntil([] { return false; }, d.outageMs);
    for (std::size_t k : victims)
        peers_[k]->cable()->plug();
    ASSERT_TRUE(PlayUntil(
        [&] {
            for (std::size_t k : victims)
                if (Awaiting(k)) return false;
            return true;
        },
        60'000))
        << "the master's table never came";
    for (std::size_t i = 0; i < victims.size(); ++i) {
        EXPECT_EQ(ConnectionNotice(victims[i]), "");
        // Still in the game at every table: no departure was taken.
        for (std::size_t k = 0; k < peers_.size(); ++k)
            EXPECT_EQ(SeatNotice(k, seats[i]), "") << "peer " << k;
    }
    // Whole turns on from there, every table compared whenever no card moves and no hand-over
    // is on its way.
    int compared = 0, handOvers = 0, lastTurn = Turn(0);
    PlayUntil(
        [&] {
            CompareWhenSettled(compared);
            if (Turn(0) >= 1 && Turn(0) != lastTurn) {
                ++handOvers;
                lastTurn = Turn(0);
            }
            return false;
        },
        45'000);
    EXPECT_GE(handOvers, 4);
    EXPECT_GE(compared, 8);
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
}

INSTANTIATE_TEST_SUITE_P(
    Drops, Rejoin,
    ::testing::Values(Drop{"DuringAnothersTurn", 3, false, Who::AnotherSeat, When::InATurn, 3'000},
                      Drop{"DuringHisOwnTurn", 3, false, Who::SeatOnTurn, When::InATurn, 5'000},
                      Drop{"DuringACardMove", 2, true, Who::AnotherSeat, When::CardsMoving, 2'000},
                      Drop{"DuringTheRoundEndPanel", 3, false, Who::AnotherSeat,
                           When::RoundEndPanel, 4'000},
                      Drop{"OfTheMaster", 3, false, Who::Master, When::InATurn, 3'000},
                      Drop{"TwoAtOnce", 4, false, Who::TwoAtOnce, When::InATurn, 6'000},
                      Drop{"LongerThanATurn", 2, false, Who::AnotherSeat, When::InATurn, 40'000}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Beyond the room's grace the place is given up: the others take the departure as ever, and the
// dropped app goes back to the menu saying that the connection was lost.
TEST_F(Rejoin, BeyondTheGraceTheSeatIsGivenUpAsADeparture) {
    GameOptions o;
    o.peers = 3;
    o.inProcess = true;
    o.seed = 9;
    Start(o);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PlayUntil([&] { return Turn(0) >= 1; }, 60'000));
    const std::size_t victim = 2;
    const int seat = SeatOf(victim);
    peers_[victim]->cable()->unplug();
    PlayUntil([] { return false; }, 75'000);
    EXPECT_EQ(SeatNotice(0, seat), "Has left");
    EXPECT_EQ(peers_[victim]->run([](engine::Engine& e) { return e.scene_index(); }),
              kMenuSceneIndex);
    EXPECT_EQ(peers_[victim]->run([](engine::Engine& e) {
        return settings::read(e.store(), settings::keys::OnlineNotice);
    }),
              "ConnectionLost");
    // Nothing is kept for a restart either.
    EXPECT_EQ(peers_[victim]->run([](engine::Engine& e) {
        return settings::read(e.store(), settings::keys::RejoinToken);
    }),
              "");
}

} // namespace
} // namespace tableonline
