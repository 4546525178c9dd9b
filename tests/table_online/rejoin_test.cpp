// A player's connection lost during an online game and taken back, on the real game scene
// against the real room server in process: the dropped app says so and waits, the others show
// his seat as reconnecting and go on, and once he is back every table agrees again with every
// card in one place; after the room's grace his seat is given up as a departure.
#include "tests/table_online/table_fixture.hpp"

#include "app/game_scene.hpp"
#include "app/menu_scene.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"
#include "tools/online/in_process.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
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
        if (CompareIfSettled([](const main& t) {
                // The round end lays the hands out elsewhere: it is no moment to compare.
                return !t.Timerstart && !(t.RoundEndGameObject &&
                                          t.RoundEndGameObject->transform().local_scale().x > 0.5f);
            }))
            ++compared;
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
// A player who never lost his place may ask the master for the whole table as often as he
// likes: it goes only to one who took his place back, so asking cannot call his turn again and
// again (each time with a whole turn's time) or fetch the table at will.
TEST_F(Rejoin, OnlyAPlayerBackInHisPlaceGetsTheWholeTable) {
    GameOptions o;
    o.peers = 3;
    o.inProcess = true;
    o.seed = 7;
    Start(o);
    ASSERT_FALSE(HasFatalFailure());
    const auto master = static_cast<std::size_t>(MasterIndex());
    const std::size_t asker = master == 2 ? 1 : 2;
    for (std::size_t k : {master, asker})
        peers_[k]->run([](engine::Engine& e) {
            e.log().set_level(engine::LogLevel::Info);
            e.log().set_capture(true);
        });
    ASSERT_TRUE(PlayUntil([&] { return Turn(asker) == SeatOf(asker); }, 120'000));
    for (int i = 0; i < 10; ++i) {
        peers_[asker]->run([&](engine::Engine&) {
            peers_[asker]->client().rpc("RequestWholeTable", net::Target::MasterClient, {},
                                        kTableViewId);
        });
        PlayUntil([] { return false; }, 1'000);
    }
    EXPECT_FALSE(peers_[master]->run(
        [](engine::Engine& e) { return e.log().contains("the whole table goes to it"); }));
    EXPECT_FALSE(peers_[asker]->run(
        [](engine::Engine& e) { return e.log().contains("a whole table came"); }));
}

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

// The app killed during the game and started again: the place it kept in its settings brings
// the main page's offer, which takes the seat back while the room keeps it.
class Restart : public Rejoin {
protected:
    // Kills peer k's app as the system would (its connection is lost, never closed) and starts
    // it again on the real menu with the settings it had kept; returns the new peer.
    online::Peer& KillAndStartAgain(std::size_t k, std::int64_t downMs) {
        std::map<std::string, std::string> kept;
        peers_[k]->run([&](engine::Engine& e) {
            namespace keys = settings::keys;
            auto& store = e.store();
            for (const auto& key : {keys::RejoinServer, keys::RejoinRoom, keys::RejoinToken,
                                    keys::RejoinUntil, keys::NICKNAME})
                kept[std::string(key.name)] = settings::read(store, key);
            kept[std::string(keys::RejoinActor.name)] =
                std::to_string(settings::read(store, keys::RejoinActor));
        });
        peers_[k]->cable()->unplug();
        step_->remove(*peers_[k]);
        peers_[k].reset();

        online::PeerOptions po;
        po.in_process = world_.get();
        po.name = fmt::format("P{}again", k + 1);
        po.seed = 900 + k;
        po.scenes = false;
        po.setup = [kept](engine::Engine& e, net::Session& s) {
            auto& store = e.store();
            for (const auto& [key, value] : kept)
                store.set_string(key, value);
            store.set_int(settings::keys::RejoinActor.name, std::stoi(kept.at("RejoinActor")));
            // Consent read, English, no news page: the main page at once.
            settings::write(store, settings::keys::A, 0);
            settings::write(store, settings::keys::Language, 0);
            settings::write(store, settings::keys::NEWS, 1);
            e.register_scene(kMenuSceneIndex, "Menu", [&s](engine::Scene& scene) {
                MenuSceneHooks hooks;
                hooks.online = &s;
                BuildMenuScene(scene, hooks);
            });
            e.register_scene(kGameSceneIndex, "Game", [&s](engine::Scene& scene) {
                GameSceneHooks hooks;
                hooks.online = &s;
                BuildGameScene(scene, hooks);
            });
            e.load_scene(kMenuSceneIndex);
        };
        // Not stepped while it is down: the others play on meanwhile.
        peers_[k] = std::make_unique<online::Peer>(po);
        PlayUntil([] { return false; }, downMs);
        step_->add(*peers_[k]);
        return *peers_[k];
    }
    bool Offered(online::Peer& p) {
        return p.run([](engine::Engine& e) {
            auto* scene = e.scene();
            auto* o = scene ? scene->find("RejoinGameB") : nullptr;
            return o && o->active();
        });
    }
};

TEST_F(Restart, WithinTheGraceTheMenuOffersTheSeatAndTakesItBack) {
    GameOptions o;
    o.peers = 3;
    o.inProcess = true;
    o.seed = 11;
    Start(o);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PlayUntil([&] { return Turn(0) >= 1; }, 60'000));
    PlayUntil([] { return false; }, 6'000); // the place is written down every few seconds
    const std::size_t victim = 2;
    const int seat = SeatOf(victim);
    online::Peer& again = KillAndStartAgain(victim, 5'000);
    PlayUntil([] { return false; }, 500);
    ASSERT_TRUE(Offered(again));
    EXPECT_EQ(SeatNotice(0, seat).rfind("reconnecting… ", 0), 0u) << SeatNotice(0, seat);
    ASSERT_TRUE(again.run([](engine::Engine& e) { return e.click("RejoinGameB"); }));
    ASSERT_TRUE(PlayUntil([&] { return Table(again) && !Awaiting(victim); }, 60'000))
        << "the game scene never came, or the master's table never did";
    EXPECT_EQ(SeatOf(victim), seat);
    EXPECT_EQ(SeatNotice(0, seat), "");
    int compared = 0;
    PlayUntil(
        [&] {
            CompareWhenSettled(compared);
            return false;
        },
        45'000);
    EXPECT_GE(compared, 8);
    EXPECT_EQ(Disagreements(), 0) << FirstDisagreement();
}

TEST_F(Restart, AfterTheGraceTheRoomRefusesAndTheOfferGoes) {
    GameOptions o;
    o.peers = 3;
    o.inProcess = true;
    o.seed = 12;
    Start(o);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PlayUntil([&] { return Turn(0) >= 1; }, 60'000));
    PlayUntil([] { return false; }, 6'000);
    const std::size_t victim = 2;
    const int seat = SeatOf(victim);
    // The room's grace runs on its own clock: the app's note of it (by the wall clock) may
    // still offer a place the room has given up.
    online::Peer& again = KillAndStartAgain(victim, 70'000);
    EXPECT_EQ(SeatNotice(0, seat), "Has left");
    PlayUntil([] { return false; }, 500);
    ASSERT_TRUE(Offered(again));
    ASSERT_TRUE(again.run([](engine::Engine& e) { return e.click("RejoinGameB"); }));
    PlayUntil([] { return false; }, 5'000);
    EXPECT_FALSE(Offered(again));
    EXPECT_EQ(again.run([](engine::Engine& e) {
        auto* error = e.scene() ? e.scene()->find("ErrorText") : nullptr;
        auto* text = error ? error->get<engine::Text>() : nullptr;
        return text ? text->text : std::string{};
    }),
              "The game could not be rejoined.");
    EXPECT_EQ(again.run([](engine::Engine& e) {
        return settings::read(e.store(), settings::keys::RejoinToken);
    }),
              "");
}

} // namespace
} // namespace tableonline
