/*
 * Drives several peers through one online card game and checks that their tables agree. Start
 * builds the server or the in-process world, then the peers, then the lockstep over them, forms
 * the room and loads the game scene; the other methods need that to have happened. PlayUntil and
 * IdleUntil advance the shared clock in small steps until a condition holds. PlayUntil also lets a
 * scripted human act on each peer and compares the tables after each step. Anything read from a
 * peer goes through run or each, and disagreements are counted, with the text of the first one
 * kept.
 */
#include "tests/table_online/table_fixture.hpp"

#include "app/game_scene.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"
#include "table/table_net.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdlib>
#include <random>

namespace tableonline {

namespace {
constexpr const char* kVersion = "v1.7.3";

// The scripted human of one peer: when its action panel shows, it knocks, exchanges one card,
// takes the whole middle or passes, by a draw of its own.
void PlayIfMyTurn(online::Peer& p, std::mt19937& rng) {
    // A click that fails falls through to the next choice, so one draw can try several actions.
    // With r = 0.2 and no knock possible, the card exchange is tried next, since 0.2 is also below
    // 0.6; r = 0.8 goes straight to the pass.
    engine::Engine& e = p.engine();
    if (e.scene_index() != kGameSceneIndex) return;
    std::uniform_real_distribution<double> u(0, 1);
    const double r = u(rng);
    if (r < 0.3 && e.click("KlopfenButton")) return;
    if (r < 0.6) {
        std::uniform_int_distribution<int> slot(1, 3);
        const std::string own = fmt::format("MyCard{}", slot(rng));
        const std::string mid = fmt::format("MidCard{}", slot(rng));
        if (e.click(own) && e.click(mid)) return;
    }
    if (r < 0.7 && e.click("AlleTauschenButton")) return;
    if (e.click("SchiebenButton")) return;
    // Last resort when the pass was refused too; if this click also fails, the peer tries again
    // with a new draw after the next step.
    e.click("AlleTauschenButton");
}
} // namespace

OnlineTable::~OnlineTable() {
    // The lockstep holds raw pointers to the peers and the in-process world, so it goes before
    // both.
    step_.reset();
    peers_.clear(); // each on its own thread, before the server goes
    world_.reset();
    server_.reset();
}

// Null while the peer is in another scene or has none, so callers test the result before use. The
// pointer belongs to the loaded scene and should not be kept across steps.
main* OnlineTable::Table(online::Peer& p) {
    engine::Engine& e = p.engine();
    if (e.scene_index() != kGameSceneIndex || !e.scene()) return nullptr;
    return FindTable(*e.scene());
}

// A failed ASSERT leaves only Start, not the test that called it; a test that must stop then has
// to check HasFatalFailure itself.
void OnlineTable::Start(const GameOptions& o) {
    if (o.inProcess)
        world_ = std::make_unique<online::InProcess>();
    else
        server_ = std::make_unique<online::LocalServer>();
    for (int k = 0; k < o.peers; ++k) {
        online::PeerOptions po;
        // Just one of server_ and world_ exists: without a local server the URL keeps its default,
        // and with one the in-process pointer below is null.
        if (server_) po.server_url = server_->url();
        po.in_process = world_.get();
        po.name = fmt::format("P{}", k + 1);
        // Gives each peer its own seed: seed 1 yields 100, 101 and so on, seed 2 starts at 200, so
        // runs do not overlap below 101 peers.
        po.seed = o.seed * 100 + static_cast<std::uint64_t>(k);
        po.scenes = false;
        // MIRVALO_TEST_LOG=1 shows every peer's log, for a game that went wrong.
        if (std::getenv("MIRVALO_TEST_LOG")) {
            po.log_stderr = true;
            po.log_level = engine::LogLevel::Info;
        }
        po.setup = [](engine::Engine& e, net::Session& s) {
            e.register_scene(kMenuSceneIndex, "Menu", [](engine::Scene&) {});
            // The builder keeps a reference to the session, which must therefore outlive any later
            // load of this scene.
            e.register_scene(kGameSceneIndex, "Game", [&s](engine::Scene& scene) {
                GameSceneHooks hooks;
                hooks.online = &s;
                BuildGameScene(scene, hooks);
            });
            e.load_scene(kMenuSceneIndex);
        };
        peers_.push_back(std::make_unique<online::Peer>(po));
    }
    std::vector<online::Peer*> raw;
    for (auto& p : peers_)
        raw.push_back(p.get());
    online::LockstepOptions lo;
    lo.in_process = world_.get();
    lo.seed = o.seed;
    step_ = std::make_unique<online::Lockstep>(raw, lo);

    step_->each([](online::Peer& p) {
        p.client().set_nickname(p.name());
        ASSERT_TRUE(p.client().connect(p.session().settings(), kVersion));
    });
    ASSERT_TRUE(step_->run_until_all([](online::Peer& p) { return p.client().connected(); }, 5000))
        << step_->failure();
    step_->each([](online::Peer& p) { p.client().join_lobby(); });
    ASSERT_TRUE(step_->settle()) << step_->failure();
    // One after another, so that the player list (and the seats) follow the peers' order.
    const std::string room = o.room + (o.fill ? "YES" : "NO");
    for (auto& p : peers_) {
        p->run([&](engine::Engine&) {
            p->client().hold_calls_for_view(kTableViewId);
            p->client().hold_calls_for_view(kPlayerViewId);
            p->client().join_or_create_room(room, {4, true, false});
        });
        ASSERT_TRUE(step_->settle()) << step_->failure();
    }
    const auto n = static_cast<std::size_t>(o.peers);
    // Being in the room is not enough: each peer must also see all n players before the game may
    // start.
    ASSERT_TRUE(step_->run_until_all(
        [n](online::Peer& p) { return p.client().in_room() && p.client().players().size() == n; },
        5000));
    const bool fill = o.fill;
    const int kiLevel = o.kiLevel;
    // Writes the options before loading the scene, so that they are in the store when the table is
    // built. The values are captured by copy because the lambda runs in each peer's context.
    auto startGame = [fill, kiLevel](online::Peer& p) {
        auto& store = p.engine().store();
        settings::write(store, settings::keys::KILevel, kiLevel);
        settings::write(store, settings::keys::ONLINEGAme, "1");
        settings::write(store, settings::keys::FILLwithKI, fill ? "1" : "0");
        settings::write(store, settings::keys::MultiplayerPlayerGameEnd, "0");
        if (p.client().is_master()) p.client().close_room();
        p.engine().load_scene(kGameSceneIndex);
    };
    // With lastPeerLateMs at 0 there is no late peer, and lastPeerLeavesInstead and lastPeerHangs
    // then have no effect.
    online::Peer* late = o.lastPeerLateMs > 0 ? peers_.back().get() : nullptr;
    step_->each([&](online::Peer& p) {
        if (&p != late) startGame(p);
    });
    if (late) {
        // Taken out before time advances, so the others are stepped on without it while its
        // connection is left open.
        if (o.lastPeerHangs) step_->remove(*late);
        ASSERT_TRUE(step_->advance(o.lastPeerLateMs)) << step_->failure();
        if (o.lastPeerLeavesInstead)
            Leave(peers_.size() - 1);
        else if (!o.lastPeerHangs)
            late->run([&](engine::Engine&) { startGame(*late); });
    }
    ASSERT_TRUE(step_->advance(100)) << step_->failure();
}

bool OnlineTable::IdleUntil(const std::function<bool()>& done, std::int64_t max_ms) {
    // The deadline is in the lockstep's time and is checked between steps of 100 ms, so a limit of
    // 250 runs to 300. The check after the loop catches a condition met by the last step.
    const std::int64_t end = step_->now() + max_ms;
    while (step_->now() < end) {
        if (done()) return true;
        if (!step_->advance(100)) {
            ADD_FAILURE() << step_->failure();
            return false;
        }
    }
    return done();
}

bool OnlineTable::PlayUntil(const std::function<bool()>& done, std::int64_t max_ms) {
    // Generators are seeded by peer index, 1000 for the first and 1001 for the second, and made
    // anew on each call, so a second PlayUntil repeats the same sequence of draws.
    std::vector<std::mt19937> rngs;
    for (std::size_t k = 0; k < peers_.size(); ++k)
        rngs.emplace_back(static_cast<std::uint32_t>(1000 + k));
    const std::int64_t end = step_->now() + max_ms;
    while (step_->now() < end) {
        if (done()) return true;
        if (!step_->advance(step_->options().step_ms)) {
            ADD_FAILURE() << step_->failure();
            return false;
        }
        for (std::size_t k = 0; k < peers_.size(); ++k) {
            online::Peer& p = *peers_[k];
            // Peers that left or hang stay in peers_ but not in the lockstep. Skipping them here
            // keeps k matched to both peers_ and rngs.
            if (std::find(step_->peers().begin(), step_->peers().end(), &p) == step_->peers().end())
                continue;
            p.run([&](engine::Engine&) { PlayIfMyTurn(p, rngs[k]); });
        }
        if (CompareIfSettled(Quiet)) ++comparisons_;
    }
    return done();
}

online::TableState OnlineTable::StateHere(online::Peer& p) {
    const main* t = Table(p);
    return t ? online::TableState::Of(*t) : online::TableState{};
}

online::TableState OnlineTable::State(online::Peer& p) {
    return p.run([&](engine::Engine&) { return StateHere(p); });
}

// Tasknumber is read through the class and not through t, so this must be called in the context of
// the peer that owns t, as CompareIfSettled does.
bool OnlineTable::Quiet(const main& t) {
    // A computer's choice changes the master's table at once, its moves follow: the others learn
    // the result with the hand-over.
    const bool computerTurn =
        (t.playerturnnumber == 3 && t.Player3isKI) || (t.playerturnnumber == 4 && t.Player4isKI);
    return playerControll::Tasknumber == 0 && !t.Timerstart && !computerTurn;
}

bool OnlineTable::CompareIfSettled(const std::function<bool(const main&)>& settled) {
    // No time is advanced between this check and the reads below, so the tables compared are those
    // found settled. A peer without a table makes the whole moment unsettled.
    const auto ready = step_->each([&](online::Peer& p) {
        const main* t = Table(p);
        return t && t->OnlineGame && !t->CardsMoving() && !t->HandOverPending() &&
               !t->AwaitingTable() && t->playerturnnumber >= 1 && !t->GameEnd && settled(*t);
    });
    if (std::find(ready.begin(), ready.end(), false) != ready.end()) return false;
    const auto tables = step_->each([this](online::Peer& p) { return StateHere(p); });
    for (const auto& s : tables)
        if (s.playerturnnumber != tables[0].playerturnnumber)
            return false; // a hand-over still on its way
    for (std::size_t k = 1; k < tables.size(); ++k) {
        const std::string d = online::Differences(tables[0], tables[k]);
        if (d.empty()) continue;
        // The count rises on each disagreement, but the text is written only when it was 0.
        // Together with the check below, one call can add at most two.
        if (disagreements_++ == 0)
            firstDisagreement_ = fmt::format(
                "at {} ms, peers 0 and {} differ in {}\n  0: {}\n  {}: {}", step_->now(), k, d,
                online::Describe(tables[0]), k, online::Describe(tables[k]));
        break;
    }
    // A table that shows a card elsewhere than it holds it disagrees with itself.
    const auto misplaced = step_->each([this](online::Peer& p) {
        const main* t = Table(p);
        return t ? online::Misplaced(*t) : std::vector<std::string>{};
    });
    for (std::size_t k = 0; k < misplaced.size(); ++k)
        if (!misplaced[k].empty()) {
            if (disagreements_++ == 0)
                firstDisagreement_ = fmt::format("at {} ms on peer {}: {}", step_->now(), k,
                                                 fmt::join(misplaced[k], "; "));
            break;
        }
    // True means that a comparison took place, not that the tables agreed; the outcome is in
    // disagreements_.
    return true;
}

bool OnlineTable::playerTurnArmed() {
    auto armed = step_->each([](online::Peer&) { return playerControll::Timerstart; });
    return std::find(armed.begin(), armed.end(), true) != armed.end();
}

bool OnlineTable::AllGamesOver() {
    // A peer whose game scene is not up counts as not over.
    auto over = step_->each([this](online::Peer& p) {
        main* t = Table(p);
        return t && t->GameEnd;
    });
    return std::find(over.begin(), over.end(), false) == over.end();
}

void OnlineTable::Leave(std::size_t index) {
    online::Peer& p = *peers_[index];
    // Removed before disconnecting, so the lockstep no longer steps it. The Peer object stays in
    // peers_, which keeps the other indexes valid.
    step_->remove(p);
    p.run([&p](engine::Engine&) { p.client().disconnect(); });
}

int OnlineTable::MasterIndex() {
    for (std::size_t k = 0; k < peers_.size(); ++k) {
        online::Peer& p = *peers_[k];
        if (std::find(step_->peers().begin(), step_->peers().end(), &p) == step_->peers().end())
            continue;
        if (p.run([&p](engine::Engine&) { return p.client().is_master(); }))
            return static_cast<int>(k);
    }
    // No stepped peer is master. Test for this before passing the result to Leave, where -1 would
    // turn into a huge unsigned index.
    return -1;
}

} // namespace tableonline
