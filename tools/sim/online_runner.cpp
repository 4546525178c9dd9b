#include "tools/sim/online_runner.hpp"

#include "tools/sim/provoke.hpp"

#include "app/game_scene.hpp"
#include "app/menu_scene.hpp"
#include "engine/animation.hpp"
#include "engine/engine.hpp"
#include "engine/widgets.hpp"
#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "server/config.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"
#include "tools/online/in_process.hpp"
#include "tools/online/peers.hpp"
#include "tools/online/table_state.hpp"
#include "tools/sim/seat_player.hpp"
#include "tools/sim/trace.hpp"

#include <boost/container/small_vector.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace sim {

using json = nlohmann::ordered_json;
namespace keys = settings::keys;

namespace {

// One fixed step of the engine: the departure poll, the waiting room and the countdowns all
// count fixed steps, so the peers are stepped no coarser.
constexpr std::int64_t kStepMs = 20;
// Virtual time each part of the way into a game may take.
constexpr std::int64_t kConnectMs = 30'000;
constexpr std::int64_t kJoinMs = 30'000;
constexpr std::int64_t kStartMs = 90'000;
constexpr std::int64_t kMenuMs = 30'000;
// A game in which no turn starts for this long is stuck.
constexpr std::int64_t kNoTurnMs = 5 * 60'000;
// A hand-over that does not come to rest within this long is not compared.
constexpr std::int64_t kQuietWaitMs = 5'000;
// A peer back in its place whose table still waits for the master's this long after is stuck.
constexpr std::int64_t kAwaitMs = 30'000;

// Blends two numbers into one seed so that neighbouring inputs, such as slots 0 and 1 of the same
// game, give unrelated results. The same pair gives the same seed, which the repeatability of a
// run depends on. Unsigned arithmetic wraps, so overflow is part of the method.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
    std::uint64_t z = a * 0x9E3779B97F4A7C15ull + b;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The run's own server: the harness's, with the run's rejoin grace.
server::Config ServerConfig(const Options& o) {
    server::Config c = online::LocalServerConfig();
    if (o.grace) c.rejoin_grace = std::chrono::seconds(*o.grace);
    return c;
}

// Returns null for a name that is not a known rule, which the caller skips. The result points at a
// global key and is not owned by the caller.
const settings::StringKey* RuleKey(const std::string& name) {
    if (name == keys::FEUER.name) return &keys::FEUER;
    if (name == keys::SCHIEBEN.name) return &keys::SCHIEBEN;
    if (name == keys::SpezialPlayerLost.name) return &keys::SpezialPlayerLost;
    return nullptr;
}

// Shown as a person sees it: active, and neither it nor a parent shrunk to nothing.
bool Shown(const engine::GameObject* o) {
    // Null counts as not shown, so the result of a lookup can be passed in directly.
    if (!o || !o->active()) return false;
    // The walk begins at the object itself and goes up to the root. Only a scale of exactly 0 in x
    // counts as hidden.
    for (const engine::GameObject* p = o; p; p = p->parent())
        if (p->transform().local_scale().x == 0) return false;
    return true;
}

using online::ComputerSeat;
using online::SeatCards;
using online::SeatLives;

// Online there is no seat 0: entry 0 is empty, entries 1..4 the seats.
json OnlineHands(const main& t) {
    // The null in front lets a reader of the history index the hands by seat number.
    json hands = json::array({nullptr});
    for (int s = 1; s <= 4; ++s)
        hands.push_back(SeatCards(t, s));
    return hands;
}

// A card's animation plays. Every animation that plays is among the scene's sampled ones, which
// are few: those are looked at rather than every card's.
bool CardsPlaying(const main& t) {
    for (const engine::Animation* a : t.Scene().animations()) {
        if (!a->is_playing()) continue;
        const engine::GameObject* o = &a->object();
        if (o->get<engine::Animation>() == a &&
            std::find(t.Cards->begin(), t.Cards->end(), o) != t.Cards->end())
            return true;
    }
    return false;
}

// A table as the run's lines and trace show it.
json Json(const online::TableState& v) {
    return {{"seat", v.seat},
            {"master", v.master},
            {"cards", v.cards},
            {"hands", v.hands},
            {"mid", v.mid},
            {"UsedCardMixlist", v.used},
            {"lives", v.lives},
            {"PlayerLived", v.PlayerLived},
            {"playerturnnumber", v.playerturnnumber},
            {"Topcard", v.Topcard}};
}

// A computer seat's turn whose choice is not known yet.
struct Pending {
    int seat = -1;
    // The hand as it was when the turn started; a later hand is compared with it to find out what
    // the seat did.
    std::array<int, 3> hand{};
    // The engine's time at the start of the turn, used as the time of the action found later.
    std::int64_t at = 0;
    // Who had knocked when the turn started, -1 for nobody. A knock is put down to this seat only
    // if nobody had knocked before.
    int tapped = -1;
    // Whether the hand was already worth 31 at the start of the turn. If the round then ends
    // without any other action, that is what ended it.
    bool thirty_one = false;
};

// Watches one peer's table. Only the room's master records the hand history; its computer
// seats' turn starts wait until the hand-over has been compared on every peer.
class PeerObserver final : public TableObserver {
public:
    // Not owned; Setup fills it in before any scene can report an event.
    engine::Engine* engine = nullptr;
    std::vector<json> events; // each with "at", the engine's time
    // The computer seat whose turn PlayTurn held back, or -1. The game loop reads it through the
    // status and clears it when it starts the turn.
    int deferred_seat = -1;

    std::vector<std::string> faults; // what this table did that no table may do

    void NewScene() {
        events.clear();
        faults.clear();
        decided_seat_ = -1;
        deferred_seat = -1;
        pending_.reset();
        game_end_ = false;
    }

    void Event(json e) {
        e["at"] = engine->now();
        events.push_back(std::move(e));
    }

    // A computer seat chose at its turn start: an exchange shows at once in its hand; a knock
    // once its timer has run; a pass when the turn is over and nothing else happened.
    void Watch(const main& t) {
        // The hand is compared slot by slot: if {4, 9, 20} has become {4, 13, 20}, the seat took
        // 13 and gave 9. It is called again and again during a turn; the first action found clears
        // pending_, so a turn is recorded once.
        if (!pending_) return;
        const auto now = SeatCards(t, pending_->seat);
        int changed = 0, slot = -1;
        for (int i = 0; i < 3; ++i)
            if (now[static_cast<std::size_t>(i)] != pending_->hand[static_cast<std::size_t>(i)]) {
                ++changed;
                slot = i;
            }
        if (changed == 1) {
            const auto s = static_cast<std::size_t>(slot);
            Action(Action::Exchange, now[s], pending_->hand[s]);
        } else if (changed > 1) {
            // Exchanging one card changes exactly one slot, so more than one change means the
            // whole hand went.
            Action(Action::ExchangeAll, std::nullopt, std::nullopt);
        } else if (pending_->tapped == -1 && t.TappedPlayer == pending_->seat) {
            // If none of the three cases holds, the turn stays open and a later call, or Resolve,
            // settles it.
            Action(Action::Knock, std::nullopt, std::nullopt);
        }
    }

    void OnDeck(const main& t) override {
        if (t.IsMasterClient) Event(DeckEvent(t));
    }
    void OnOpening(const main& t) override {
        if (!t.IsMasterClient) return;
        Event({{"ev", "opening"},
               {"first", t.playerturnnumber},
               {"hands", OnlineHands(t)},
               {"mid", json::array({t.midCard1, t.midCard2, t.midCard3})},
               {"Topcard", t.Topcard}});
    }
    void OnTurn(const main& t, int seat) override {
        decided_seat_ = -1;
        if (!t.IsMasterClient) return;
        Resolve(t, false);
        const auto hand = SeatCards(t, seat);
        Event({{"ev", "turn"},
               {"seat", seat},
               {"hand", hand},
               {"mid", json::array({t.midCard1, t.midCard2, t.midCard3})},
               {"GameHasStarted", t.GameHasStarted},
               {"Playerinrowhaswipe", t.Playerinrowhaswipe},
               {"TappedPlayer", t.TappedPlayer},
               {"PlayerLived", t.PlayerLived},
               {"Topcard", t.Topcard},
               {"Round", t.Round}});
        if (!ComputerSeat(t, seat)) return;
        const bool thirty_one = hand[0] >= 0 && t.HandValue(hand[0], hand[1], hand[2]) >= 31.0f;
        pending_ = Pending{seat, hand, engine->now(), t.TappedPlayer, thirty_one};
    }
    // One decision a turn, on whichever table plays the seat (a new master may take over a
    // turn its predecessor had begun): a computer seat that decides twice plays twice.
    void OnComputerTurn(const main& t, int seat) override {
        if (seat == t.playerturnnumber && seat != decided_seat_) {
            decided_seat_ = seat;
            return;
        }
        faults.push_back(
            fmt::format("the computer seat {} decided {} (the turn of seat {}{})", seat,
                        seat == t.playerturnnumber ? "twice in its turn" : "out of turn",
                        t.playerturnnumber, t.IsMasterClient ? ", on the master" : ""));
    }
    // A turn that has gone on: its seat may decide again the next time round.
    void Seen(const main& t) {
        if (t.playerturnnumber != decided_seat_) decided_seat_ = -1;
    }
    bool PlayTurn(main& t, int seat) override {
        if (!t.IsMasterClient || !ComputerSeat(t, seat)) return false;
        deferred_seat = seat;
        return true;
    }
    void OnNewMid(const main& t, bool reshuffled) override {
        if (!t.IsMasterClient) return;
        Resolve(t, false);
        Event({{"ev", "newmid"},
               {"mid", json::array({t.midCard1, t.midCard2, t.midCard3})},
               {"Topcard", t.Topcard},
               {"reshuffled", reshuffled}});
    }
    void OnRoundEnd(const main& t) override {
        if (!t.IsMasterClient) return;
        Resolve(t, true);
        json scores = json::array({nullptr}), lives = json::array({nullptr}), lines = json::array();
        for (int s = 1; s <= 4; ++s) {
            const auto h = SeatCards(t, s);
            scores.push_back(h[0] >= 0 && h[1] >= 0 && h[2] >= 0 ? t.HandValue(h[0], h[1], h[2])
                                                                 : 0.0f);
            lives.push_back(SeatLives(t, s));
        }
        for (const auto* l : t.PlatzText)
            lines.push_back(l ? l->text : std::string{});
        Event({{"ev", "round_end"},
               {"hands", OnlineHands(t)},
               {"scores", scores},
               {"lines", lines},
               {"title", t.EndInfoTitel ? t.EndInfoTitel->text : std::string{}},
               {"lives", lives},
               {"PlayerLived", t.PlayerLived},
               {"GameEnd", t.GameEnd}});
        if (t.GameEnd) OnGameEnd(t);
    }
    void OnGameEnd(const main& t) override {
        if (!t.IsMasterClient || game_end_) return;
        game_end_ = true;
        int winner = -1, left = 0;
        for (int s = 1; s <= 4; ++s) {
            const bool seated = ComputerSeat(t, s) || s <= t.PlayerInTheOnlineGame;
            if (seated && SeatLives(t, s) >= 0) {
                ++left;
                winner = s;
            }
        }
        Event({{"ev", "game_end"}, {"winner", left == 1 ? winner : -1}});
    }

private:
    // Needs pending_ to be set, since seat and time come from it, and clears it at the end. The
    // function shares its name with the enum: in front of :: only types and namespaces are looked
    // up, so Action::Pass still works, while the parameter type has to be written with sim::.
    void Action(sim::Action a, std::optional<int> take, std::optional<int> give) {
        Event({{"ev", "action"},
               {"seat", pending_->seat},
               {"action", ActionName(a)},
               {"take", take ? json(*take) : json(nullptr)},
               {"give", give ? json(*give) : json(nullptr)}});
        // Replaces the present time by the start of the turn. The stable sort in Record then
        // places the action right behind its turn event and ahead of what followed.
        events.back()["at"] = pending_->at;
        pending_.reset();
    }
    // Gives Watch a last chance to see an exchange or a knock, then closes the turn with the only
    // outcomes that leave no trace on the table.
    void Resolve(const main& t, bool round_over) {
        Watch(t);
        if (!pending_) return;
        Action(round_over && pending_->thirty_one ? Action::ThirtyOne : Action::Pass, std::nullopt,
               std::nullopt);
    }

    std::optional<Pending> pending_;
    bool game_end_ = false;
    int decided_seat_ = -1; // the computer seat that has decided the turn this table shows
};

// One person: a whole app on a thread of its own. Everything but the slot's name is touched on
// that thread only.
struct SimPeer {
    // Index in the runner's list, from 0. It is not the seat, which the table hands out.
    int slot = 0;
    std::string name;
    std::string nickname;
    // Has to be set before the game scene is built, because the builder seeds the table's random
    // numbers from it.
    std::uint64_t game_seed = 0;
    PeerObserver observer;
    // Owned by the scene and possibly stale after a scene change, so it is to be read through
    // Table().
    main* table = nullptr;
    // The engine's count of scene loads when the table was found; it tells this table from one of
    // a later load.
    std::uint64_t table_load = 0;
    std::int64_t scene_started = 0;
    bool acted = false; // the scripted person has played the turn the panel shows
    // When the control panel was first seen open, or -1 while it is hidden.
    std::int64_t panel_since = -1;
    bool tapped_online = false;         // the online button, once per visit of the menu
    bool tapped_start = false;          // the waiting room's start button
    std::unique_ptr<online::Peer> peer; // last: its scenes point at the members above

    engine::Engine& engine() { return peer->engine(); }
    net::Client& client() { return peer->client(); }
    // The table of the game scene now loaded, or null.
    main* Table() {
        // Both the scene and the load count must match. After a reload the scene index is the
        // same, but the stored pointer belongs to the scene that is gone.
        auto& e = engine();
        if (e.scene_index() != kGameSceneIndex || e.scene_loads() != table_load) return nullptr;
        return table;
    }
};

// A peer's state after a step, read on its thread.
struct Status {
    std::int64_t now = 0;
    int scene = -1;
    bool connected = false, in_room = false, reconnecting = false;
    std::size_t room_players = 0;
    bool table = false; // an online table is up
    bool master = false;
    int seat = 0, turn = -1, task = 0, tapped = -1;
    bool moving = false, panel = false, acted = false, game_end = false, over_shown = false;
    bool countdown = false;
    bool awaiting = false; // the table waits for the master's after a lost connection
    // The room has fewer people than the table has seated: the departure poll has yet to see it.
    bool departure_unseen = false;
    std::int64_t panel_since = -1, scene_started = 0;
    int deferred = -1;
    std::string menu_error; // the menu's error overlay, when it shows
    std::vector<json> events;
    // Errors the game logged and the observer's findings: among honest peers there are none (a
    // refused state message or call, a card that is not where a move expects it).
    std::vector<std::string> faults;

    bool playing() const { return table && in_room && seat >= 1 && seat <= 4; }
    std::string Describe() const {
        return fmt::format("scene {} connected {} in_room {} ({} players) master {} seat {} "
                           "turn {} task {} panel {} moving {} TappedPlayer {} GameEnd {} "
                           "countdown {} departure unseen {} reconnecting {} awaiting {}",
                           scene, connected, in_room, room_players, master, seat, turn, task, panel,
                           moving, tapped, game_end, countdown, departure_unseen, reconnecting,
                           awaiting) +
               (menu_error.empty() ? std::string{} : ", the menu says: " + menu_error);
    }
};

Status Gather(SimPeer& sp) {
    Status s;
    auto& e = sp.engine();
    auto& c = sp.client();
    s.now = e.now();
    s.scene = e.scene_index();
    s.connected = c.connected();
    s.in_room = c.in_room();
    s.reconnecting = c.reconnecting();
    s.room_players = c.in_room() ? c.players().size() : 0;
    if (s.scene == kMenuSceneIndex && e.scene())
        if (const auto* error = e.scene()->find("Error"); Shown(error))
            if (const auto* text = e.scene()->find("ErrorText"))
                if (const auto* label = text->get<engine::Text>())
                    s.menu_error = label->text.empty() ? "(an error without text)" : label->text;
    if (main* t = sp.Table(); t && t->OnlineGame) {
        s.table = true;
        s.master = t->IsMasterClient;
        s.seat = playerControll::Playernumber;
        s.turn = t->playerturnnumber;
        s.task = playerControll::Tasknumber;
        s.tapped = t->TappedPlayer;
        // A card's move is a clip with an end: with none such playing, no card moves.
        s.moving = e.scene()->next_animation_end() && CardsPlaying(*t);
        s.panel = Shown(playerControll::Control);
        if (!s.panel) {
            sp.acted = false;
            sp.panel_since = -1;
        } else if (sp.panel_since < 0) {
            sp.panel_since = e.now();
        }
        s.panel_since = sp.panel_since;
        s.acted = sp.acted;
        s.game_end = t->GameEnd;
        s.countdown = t->Timerstart;
        s.awaiting = t->AwaitingTable();
        s.departure_unseen = static_cast<int>(s.room_players) !=
                             t->PlayerInTheOnlineGame - t->NumberOfPlayerDisconnected;
        // Online the round-end panel's continue button leads to the menu at the game's end.
        s.over_shown = t->GameEnd && Shown(t->RoundEndGameObject) && Shown(t->Continue);
        s.scene_started = sp.scene_started;
        if (t->IsMasterClient) sp.observer.Watch(*t);
        sp.observer.Seen(*t);
        s.deferred = sp.observer.deferred_seat;
    }
    s.events = std::move(sp.observer.events);
    sp.observer.events.clear();
    s.faults = std::move(sp.observer.faults);
    sp.observer.faults.clear();
    auto& log = e.log();
    for (const auto& line : log.captured())
        s.faults.push_back("the table logged: " + line);
    log.clear_captured();
    return s;
}

} // namespace

json OnlineSummary::ToJson() const {
    return {{"games", base.games},
            {"rounds", base.rounds},
            {"turns", base.turns},
            {"wins_by_seat", base.wins_by_seat},
            {"stuck", base.stuck},
            {"invariant_violations", base.invariant_violations},
            {"peers", peers},
            {"departures", departures},
            {"disagreements", disagreements},
            {"drops", drops},
            {"rejoins", rejoins},
            {"drop_departures", drop_departures},
            {"hostile", std::string(HostileName(hostile))},
            {"hostile_wins", hostile_wins},
            {"virtual_seconds", std::round(base.virtual_seconds * 1000.0) / 1000.0},
            {"cpu_seconds", std::round(base.cpu_seconds * 1000.0) / 1000.0},
            {"games_per_cpu_second", std::round(base.games_per_cpu_second * 10.0) / 10.0}};
}

namespace {

// A problem found, with the game it was found in: games side by side report in game order.
struct Problem {
    int game = 0;
    std::string line;
};

// One entry per person at the table (at most four): the lists the game loop makes at every
// step live on the stack, without an allocation.
template <class T> using PerPeer = boost::container::small_vector<T, 4>;

// Plays games one at a time, each with peers (and, in process, a server) of its own, so that
// a game replays alone from its seed. One per thread when games run side by side.
struct Worker {
    // `url`: the server to meet at; empty: in process.
    Worker(const Options& options, std::string server_url)
        : o(options), url(std::move(server_url)), trace(!o.trace.empty()) {
        summary.peers = o.peers;
        summary.hostile = o.hostile;
        summary.base.wins_by_seat.assign(4, 0);
        // A run against a shared server keeps its rooms apart from every other run's.
        room_prefix = o.server.empty() ? std::string("sim") : fmt::format("simp{}", ::getpid());
        slots.resize(static_cast<std::size_t>(o.peers));
    }

    ~Worker() { Reset(); }

    // Everything of the last game goes: peers first (they hold the server's links).
    void Reset() {
        for (auto& s : slots)
            Drop(s);
        step.reset();
        world.reset();
    }

    // Plays game `g` of the run; returns its hand history.
    std::vector<std::string> Play(int g) {
        game = g;
        game_seed = GameSeed(o.seed, g);
        trace = TraceLines(!o.trace.empty());
        first_disagreement_ = false;
        game_violations = 0;
        Reset();
        if (url.empty()) world = std::make_unique<online::InProcess>(ServerConfig(o), 2);
        online::LockstepOptions lo;
        lo.step_ms = kStepMs;
        lo.in_process = world.get();
        lo.seed = Mix(game_seed, 0x0DE2);
        step = std::make_unique<online::Lockstep>(std::vector<online::Peer*>{}, lo);
        generation = 0;
        try {
            PlayGame();
        } catch (const std::exception& e) {
            Stuck(std::string("a peer failed: ") + e.what());
        }
        summary.base.virtual_seconds += static_cast<double>(step->now()) / 1000.0;
        ++summary.base.games;
        Reset();
        return trace.Take();
    }

    // How the game is played again alone.
    std::string Replay() const {
        std::string rules;
        for (const auto& [k, v] : o.rules)
            rules += (rules.empty() ? "" : ",") + k + "=" + v;
        return fmt::format(
            "mirvalo-sim --online --peers {}{}{}{}{}{}{}{} --speed {} --games 1 --seed {}", o.peers,
            o.fill ? " --fill" : "",
            o.leave_rate > 0 ? fmt::format(" --leave-rate {}", o.leave_rate) : "",
            o.drop_rate > 0 ? fmt::format(" --drop-rate {}", o.drop_rate) : "",
            o.grace ? fmt::format(" --grace {}", *o.grace) : "",
            o.hostile != Hostile::None ? fmt::format(" --hostile {}", HostileName(o.hostile))
                                       : std::string{},
            rules.empty() ? "" : " --rules " + rules,
            o.sockets ? " --sockets" : (o.server.empty() ? "" : " --server " + url), o.speed,
            game_seed);
    }

    // --- peers
    void Setup(SimPeer& sp, engine::Engine& e, net::Session& session) {
        auto& store = e.store();
        // Consent read (nothing collected), English, no news page: straight to the main page.
        settings::write(store, keys::A, 0);
        settings::write(store, keys::Language, 0);
        settings::write(store, keys::NEWS, 1);
        settings::write(store, keys::ANIMSPEED, o.speed);
        for (const auto& [name, value] : o.rules)
            if (const auto* k = RuleKey(name)) settings::write(store, *k, value);
        sp.observer.engine = &e;
        // Only errors are kept, for the check after every step; the whole log goes to a file
        // when asked for.
        e.log().set_level(engine::LogLevel::Error);
        e.log().set_capture(true);
        e.log().set_capture_level(engine::LogLevel::Error);
        if (!o.peer_logs.empty()) {
            std::filesystem::create_directories(o.peer_logs);
            e.log().set_level(engine::LogLevel::Info);
            e.log().set_stderr(false);
            e.log().set_file(
                (std::filesystem::path(o.peer_logs) / fmt::format("game{}-{}.log", game, sp.name))
                    .string());
        }
        e.register_scene(kMenuSceneIndex, "Menu", [&sp, &session](engine::Scene& s) {
            sp.table = nullptr;
            sp.tapped_online = false;
            sp.tapped_start = false;
            MenuSceneHooks hooks;
            hooks.online = &session;
            BuildMenuScene(s, hooks);
        });
        e.register_scene(kGameSceneIndex, "Game", [&sp, &session, &e](engine::Scene& s) {
            sp.observer.NewScene();
            GameSceneHooks hooks;
            hooks.online = &session;
            hooks.observer = &sp.observer;
            BuildGameScene(s, hooks);
            sp.table = FindTable(s);
            sp.table_load = e.scene_loads();
            sp.scene_started = e.now();
            sp.acted = false;
            sp.panel_since = -1;
            sp.table->RND.emplace(Mix(sp.game_seed, static_cast<std::uint64_t>(sp.slot)));
        });
        e.load_scene(kMenuSceneIndex);
    }

    void Make(std::unique_ptr<SimPeer>& slot, int index) {
        auto sp = std::make_unique<SimPeer>();
        sp->slot = index;
        sp->name = fmt::format("peer{}", index + 1);
        sp->nickname = fmt::format("Sim{}", index + 1);
        online::PeerOptions po;
        po.server_url = url;
        po.in_process = world.get();
        po.name = sp->name;
        po.seed = Mix(game_seed, static_cast<std::uint64_t>(++generation) * 16 +
                                     static_cast<std::uint64_t>(index));
        po.scenes = false;
        SimPeer* raw = sp.get();
        po.setup = [this, raw](engine::Engine& e, net::Session& s) { Setup(*raw, e, s); };
        sp->peer = std::make_unique<online::Peer>(std::move(po));
        step->add(*sp->peer);
        slot = std::move(sp);
    }

    // An empty slot is accepted. The peer leaves the stepper before it is destroyed, so the clock
    // does not step a dead app.
    void Drop(std::unique_ptr<SimPeer>& slot) {
        if (!slot) return;
        step->remove(*slot->peer);
        slot.reset();
    }

    PerPeer<SimPeer*> Live() {
        PerPeer<SimPeer*> v;
        for (auto& s : slots)
            if (s) v.push_back(s.get());
        return v;
    }

    // f(peer) on every live peer at once, each on its own thread.
    template <class F> auto Each(F&& f) { return Each(Live(), std::forward<F>(f)); }
    // The same over `live`, as Live() gave it.
    template <class F> auto Each(const PerPeer<SimPeer*>& live, F&& f) {
        using R = std::invoke_result_t<F&, SimPeer&>;
        PerPeer<R> out;
        if (world) {
            // In process there is one thread: one peer after the other, nothing to wait for.
            for (SimPeer* sp : live)
                out.push_back(sp->peer->run([&f, sp](engine::Engine&) -> R { return f(*sp); }));
            return out;
        }
        std::vector<std::future<R>> futures;
        for (SimPeer* sp : live)
            futures.push_back(sp->peer->post([&f, sp](engine::Engine&) -> R { return f(*sp); }));
        for (auto& fu : futures)
            fu.wait();
        for (auto& fu : futures)
            out.push_back(fu.get());
        return out;
    }

    std::string DescribeAll() {
        std::string out;
        const auto live = Live();
        const auto st = Each([](SimPeer& sp) { return Gather(sp); });
        for (std::size_t i = 0; i < st.size(); ++i)
            out += fmt::format("\n  {}: {}", live[i]->name, st[i].Describe());
        return out;
    }

    // --- problems
    void Stuck(const std::string& why) {
        ++summary.base.stuck;
        const std::string line =
            fmt::format("stuck: online game {} (seed {}, at {} ms): {}{}\n  replay: {}", game,
                        game_seed, step->now(), why, DescribeAll(), Replay());
        problems.push_back({game, line});
        if (trace.on()) trace.Write(TraceTime(step->now()), {{"ev", "stuck"}, {"why", why}});
    }
    void Violation(const std::string& what) {
        ++summary.base.invariant_violations;
        ++game_violations;
        problems.push_back(
            {game, fmt::format("invariant: online game {} (seed {}): {}\n  replay: {}", game,
                               game_seed, what, Replay())});
        if (trace.on()) trace.Write(TraceTime(step->now()), {{"ev", "violation"}, {"what", what}});
    }
    std::int64_t TraceTime(std::int64_t at) const { return at - game_t0; }

    // --- the way into a game
    // Steps until `check` holds on every live peer; it runs on each peer's thread and may tap.
    bool Drive(const std::function<bool(SimPeer&)>& check, std::int64_t max_ms,
               const std::string& what, bool errors_stop = true) {
        const std::int64_t limit = step->now() + max_ms;
        for (;;) {
            const auto held = Each([&check](SimPeer& sp) { return check(sp); });
            if (std::all_of(held.begin(), held.end(), [](bool b) { return b; })) return true;
            // A refusal or a lost connection on the way in does not mend by waiting.
            const auto st = Each([](SimPeer& sp) { return Gather(sp); });
            Faults(Live(), st);
            for (const auto& s : st)
                if (errors_stop && !s.menu_error.empty()) {
                    Stuck(what + ": the menu shows an error");
                    return false;
                }
            if (step->now() >= limit) {
                Stuck(fmt::format("{}: not done within {} s", what, max_ms / 1000));
                return false;
            }
            HostileStep();
            if (!step->advance(kStepMs)) {
                Stuck(what + ": " + step->failure());
                return false;
            }
        }
    }

    // False in any other scene, even if that scene has an object of the same name.
    static bool OnPage(SimPeer& sp, const char* page) {
        auto* s = sp.engine().scene();
        return s && sp.engine().scene_index() == kMenuSceneIndex && Shown(s->find(page));
    }

    bool Connect() {
        return Drive(
            [](SimPeer& sp) {
                auto& e = sp.engine();
                if (e.scene_index() != kMenuSceneIndex) return false;
                // Being connected is not enough: the page must show and the client must be in the
                // lobby before a room can be searched for.
                if (OnPage(sp, "Multiplayer") && sp.client().in_lobby()) return true;
                // What the last game left on the menu is read and put away first: the message
                // of a lost connection, the rating prompt.
                if (OnPage(sp, "Error")) {
                    e.click("ErrorOK");
                    return false;
                }
                if (OnPage(sp, "Bewertung")) {
                    e.click("RateNotNowB");
                    return false;
                }
                // The flag takes the result of the tap, so a tap that did not reach the button is
                // tried again at the next step, while one that did is not repeated.
                if (!sp.tapped_online && !sp.client().connected() && !sp.client().busy())
                    sp.tapped_online = e.click("MultiplayerB");
                return false;
            },
            kConnectMs, "connecting from the menu", false);
    }

    // One after another, so that the first is the room's master and the seats go in order.
    bool Join(const std::string& room) {
        for (SimPeer* sp : Live()) {
            const bool fill = o.fill;
            // Runs on the peer's thread and waits for the answer, so the references to the room
            // name and the peer stay valid throughout.
            const bool tapped = sp->peer->run([sp, &room, fill](engine::Engine& e) {
                auto* s = e.scene();
                // A missing field is skipped here without a message; trouble would show when the
                // search button is tapped or the join times out.
                auto field = [s](const char* name, const std::string& text) {
                    if (auto* obj = s->find(name))
                        if (auto* f = obj->get<engine::InputField>()) f->set(text);
                };
                auto toggle = [s](const char* name, bool on) {
                    if (auto* obj = s->find(name))
                        if (auto* t = obj->get<engine::Toggle>()) t->set(on);
                };
                field("NickNameField", sp->nickname);
                toggle("PrivateLobbyToggel", true);
                field("RoomNameField", room);
                toggle("FillWithKIToggel", fill);
                // The second button is tried only if the first could not be tapped, so at most one
                // search is started.
                return e.click("SearchGame") || e.click("SearchGame2");
            });
            if (!tapped) {
                Stuck(sp->name + " could not tap the search button on the online page");
                return false;
            }
            if (!Drive(
                    [sp](SimPeer& p) {
                        // The other peers count as done at once; the clock still moves them on,
                        // which keeps them connected while this one joins.
                        return &p != sp || (p.client().in_room() && OnPage(p, "WaitRoom"));
                    },
                    kJoinMs, sp->name + " joining the room " + room))
                return false;
        }
        return true;
    }

    bool StartGame() {
        const auto want = static_cast<std::size_t>(o.peers);
        return Drive(
            [want, this](SimPeer& sp) {
                auto& e = sp.engine();
                if (IsHostile(sp) && frozen) return true;
                if (main* t = sp.Table(); t && t->OnlineGame && playerControll::Playernumber >= 1)
                    return true;
                // Everybody asks to start once the room is complete.
                if (!sp.tapped_start && OnPage(sp, "WaitRoom") &&
                    sp.client().players().size() == want)
                    sp.tapped_start = e.click("WantSart");
                return false;
            },
            kStartMs, "from the waiting room to the seated table");
    }

    bool BackToMenu() {
        return Drive(
            [this](SimPeer& sp) {
                auto& e = sp.engine();
                // What a modified client's own table does after the game is its affair.
                if (IsHostile(sp)) return true;
                if (e.scene_index() == kMenuSceneIndex)
                    return !sp.client().connected() && !sp.client().busy();
                if (main* t = sp.Table(); t && t->GameEnd) e.click("Continue");
                return false;
            },
            kMenuMs, "back to the menu after the game", false);
    }

    // --- the game
    struct Departure {
        std::int64_t at = 0;
        int slot = -1;
        // True closes the whole app; false only cuts its connection and leaves the app running.
        bool teardown = false;
    };

    void Compare(const PerPeer<SimPeer*>& who) {
        struct Seen {
            online::TableState view;
            std::string inconsistent;
            std::string lives;
        };
        std::vector<std::future<Seen>> futures;
        for (SimPeer* sp : who)
            futures.push_back(sp->peer->post([sp](engine::Engine&) {
                Seen s;
                main& t = *sp->Table();
                s.view = online::TableState::Of(t);
                if (!t.CardsConsistent(&s.inconsistent) && s.inconsistent.empty())
                    s.inconsistent = "the cards are not each in one place";
                for (int seat = 1; seat <= 4; ++seat)
                    if (SeatLives(t, seat) < -1 || SeatLives(t, seat) > 3)
                        s.lives += fmt::format("seat {} has {} lives; ", seat, SeatLives(t, seat));
                return s;
            }));
        std::vector<Seen> seen;
        for (auto& f : futures)
            seen.push_back(f.get());
        std::size_t ref = 0;
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (seen[i].view.master) ref = i;
        // One line for what several peers found alike.
        std::vector<std::pair<std::string, std::string>> found; // what, who
        auto note = [&found](const std::string& what, const std::string& name) {
            for (auto& [w, names] : found)
                if (w == what) {
                    names += ", " + name;
                    return;
                }
            found.emplace_back(what, name);
        };
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (!seen[i].inconsistent.empty()) note(seen[i].inconsistent, who[i]->name);
            if (!seen[i].lives.empty()) note(seen[i].lives, who[i]->name);
        }
        for (const auto& [what, names] : found) {
            // The first one of a run comes with the table it was found on.
            const std::string table =
                game_violations == 0 ? "\n  " + who[ref]->name + ": " + Json(seen[ref].view).dump()
                                     : std::string{};
            Violation(fmt::format("hand-over {} (turn of seat {}), on {}: {}{}", handovers,
                                  seen[ref].view.playerturnnumber, names, what, table));
        }
        bool differs = false;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (i == ref) continue;
            const std::string d = online::Differences(seen[ref].view, seen[i].view);
            if (d.empty()) continue;
            differs = true;
            if (first_disagreement_) continue;
            first_disagreement_ = true;
            problems.push_back(
                {game, fmt::format("disagreement: online game {} (seed {}, at {} ms, hand-over "
                                   "{}): {} and {} differ in {}\n  {}: {}\n  {}: {}\n  replay: {}",
                                   game, game_seed, step->now(), handovers, who[ref]->name,
                                   who[i]->name, d, who[ref]->name, Json(seen[ref].view).dump(),
                                   who[i]->name, Json(seen[i].view).dump(), Replay())});
            if (trace.on())
                trace.Write(TraceTime(step->now()),
                            {{"ev", "disagreement"}, {"peer", who[i]->name}, {"what", d}});
        }
        if (differs) ++summary.disagreements;
    }

    // The scripted person whose panel shows plays the turn, by taps.
    void Act(SimPeer& sp, int turns_without_change) {
        const std::string wrong = sp.peer->run([&sp, turns_without_change](engine::Engine& e) {
            main& t = *sp.Table();
            // Set before anything can go wrong, so a turn that fails is not tried again at every
            // following step.
            sp.acted = true;
            TurnView v;
            v.hand = {playerControll::Card1, playerControll::Card2, playerControll::Card3};
            v.mid = {t.midCard1, t.midCard2, t.midCard3};
            // Cards are numbered 0 to 31. Any other value would not be a card that can be valued
            // or exchanged, so no decision is asked for.
            for (const auto& cards : {v.hand, v.mid})
                for (int c : cards)
                    if (c < 0 || c > 31)
                        // Nothing a person could do with it: the panel is left to its
                        // automatic pass.
                        return fmt::format("seat {} was given the turn with the hand {} and the "
                                           "middle {}",
                                           playerControll::Playernumber, fmt::join(v.hand, ","),
                                           fmt::join(v.mid, ","));
            v.first_turn = !t.GameHasStarted;
            v.someone_knocked = t.TappedPlayer != -1;
            v.turns_without_change = turns_without_change;
            v.seats_in_game = t.PlayerLived;
            const Choice c =
                SeatPlayer::Decide(v, [&t](int a, int b, int d) { return t.HandValue(a, b, d); });
            std::optional<int> take, give;
            if (c.action == Action::Exchange) {
                // Both cards are noted before the taps, since the taps change the hand and the
                // middle.
                take = v.mid[static_cast<std::size_t>(c.mid)];
                give = v.hand[static_cast<std::size_t>(c.own)];
            }
            // Recorded ahead of the taps, so that the action stands in front of anything the table
            // reports because of them.
            sp.observer.Event({{"ev", "action"},
                               {"seat", playerControll::Playernumber},
                               {"action", ActionName(c.action)},
                               {"take", take ? json(*take) : json(nullptr)},
                               {"give", give ? json(*give) : json(nullptr)}});
            // The taps follow one another in the given order, and the first one that fails ends
            // the turn with a message.
            for (const auto& name : SeatPlayer::Taps(c))
                if (!e.click(name)) return "seat could not tap " + name;
            return std::string{};
        });
        if (!wrong.empty()) Violation(sp.name + ": " + wrong);
    }

    // The slot may be empty by now, and then nothing is counted. The peer is listed as departed
    // before it goes, so that the game loop does not take its absence for a failure.
    void Depart(const Departure& d) {
        auto& slot = slots[static_cast<std::size_t>(d.slot)];
        if (!slot) return;
        ++summary.departures;
        departed.push_back(d.slot);
        if (trace.on())
            trace.Write(TraceTime(step->now()), {{"ev", "leave"},
                                                 {"peer", slot->name},
                                                 {"how", d.teardown ? "closed" : "disconnected"}});
        if (d.teardown) {
            // The slot stays empty for the rest of the game and is filled again at the start of
            // the next.
            Drop(slot);
        } else {
            // This app stays in its slot and on the clock. It is no longer at the table, but it
            // can take part in the next game.
            SimPeer* sp = slot.get();
            sp->peer->run([sp](engine::Engine&) { sp->client().disconnect(); });
        }
    }

    // Writes what the peers recorded since the last step, in time order; the master's history
    // and every person's own actions.
    void Record(const PerPeer<SimPeer*>& live, PerPeer<Status>& st) {
        std::vector<json> events;
        for (std::size_t i = 0; i < st.size(); ++i) {
            // A table cut off from the room is not the game's: what it records is not the
            // game's history (as the master it still was, it went on by itself).
            if (Away(live[i]->slot)) continue;
            for (auto& e : st[i].events)
                // A peer records the table's history only while it is the master; its own
                // person's actions always.
                events.push_back(std::move(e));
        }
        std::stable_sort(events.begin(), events.end(), [](const json& a, const json& b) {
            return a["at"].get<std::int64_t>() < b["at"].get<std::int64_t>();
        });
        for (auto& e : events) {
            const std::string ev = e["ev"].get<std::string>();
            const auto at = e["at"].get<std::int64_t>();
            if (ev == "turn") {
                ++summary.base.turns;
                ++handovers;
                handover_at = step->now();
                handover_seat = e["seat"].get<int>();
                unchanged_at_turn = unchanged;
                ++unchanged;
                if (o.leave_rate > 0 && !departure) DrawDeparture();
                if (o.drop_rate > 0 && !drop_plan) DrawDrop();
            } else if (ev == "newmid") {
                unchanged = 0;
            } else if (ev == "action") {
                const auto a = e["action"].get<std::string>();
                if (a == ActionName(Action::Exchange) || a == ActionName(Action::ExchangeAll))
                    unchanged = 0;
            } else if (ev == "round_end") {
                ++summary.base.rounds;
            } else if (ev == "game_end") {
                const int w = e["winner"].get<int>();
                if (w >= 1 && w <= 4) ++summary.base.wins_by_seat[static_cast<std::size_t>(w - 1)];
                if (w >= 1 && w == hostile_seat) ++summary.hostile_wins;
            }
            if (trace.on()) {
                e.erase("at");
                trace.Write(TraceTime(at), std::move(e));
            }
        }
    }

    void Faults(const PerPeer<SimPeer*>& live, const PerPeer<Status>& st) {
        for (std::size_t i = 0; i < st.size(); ++i) {
            if (IsHostile(*live[i])) continue;
            for (const auto& f : st[i].faults) {
                // With a modified client at the table the honest ones refuse what it sends.
                if (o.hostile != Hostile::None && (f.find("refused") != std::string::npos ||
                                                   f.find("not taken") != std::string::npos))
                    continue;
                Violation(live[i]->name + ": " + f);
            }
        }
    }

    // --- a modified client
    bool IsHostile(const SimPeer& sp) const {
        return o.hostile != Hostile::None && sp.slot == o.peers - 1;
    }
    SimPeer* HostilePeer() {
        if (o.hostile == Hostile::None) return nullptr;
        auto& s = slots[static_cast<std::size_t>(o.peers - 1)];
        return s ? s.get() : nullptr;
    }
    // It stays connected but is stepped no more: a hung app.
    void Freeze() {
        SimPeer* sp = HostilePeer();
        if (!sp || frozen) return;
        frozen = true;
        step->remove(*sp->peer);
        if (trace.on())
            trace.Write(TraceTime(step->now()),
                        {{"ev", "hostile"}, {"peer", sp->name}, {"hangs", true}});
    }
    // What the modified client does before the next step.
    void HostileStep() {
        SimPeer* sp = HostilePeer();
        if (!sp || frozen) return;
        if (o.hostile == Hostile::SilentStart) {
            // From the moment the game scene is asked for: the table never says it is ready.
            const bool loading = sp->peer->run([sp](engine::Engine& e) {
                return sp->client().loading_scene() || e.scene_index() == kGameSceneIndex;
            });
            if (loading) Freeze();
            return;
        }
        sp->peer->run([sp, this](engine::Engine&) {
            if (main* t = sp->Table()) Provoke(o.hostile, sp->client(), *t, hostile_rng);
        });
    }

    // The hand history is the master's: it says who that is, from the start and at every change.
    void NoteMaster(const PerPeer<SimPeer*>& live, const PerPeer<Status>& st) {
        for (std::size_t i = 0; i < st.size(); ++i) {
            // A table cut off may still take itself for the master after the room moved on.
            if (!st[i].playing() || !st[i].master || Away(live[i]->slot)) continue;
            if (master_slot == live[i]->slot) return;
            master_slot = live[i]->slot;
            if (trace.on())
                trace.Write(TraceTime(step->now()),
                            {{"ev", "master"}, {"peer", live[i]->name}, {"seat", st[i].seat}});
            return;
        }
    }

    void DrawDeparture() {
        std::vector<int> present;
        for (auto& s : slots)
            if (s && std::find(departed.begin(), departed.end(), s->slot) == departed.end() &&
                !Away(s->slot) && !(drop_plan && drop_plan->slot == s->slot))
                present.push_back(s->slot);
        // Somebody must stay to finish the game.
        if (present.size() < 2) return;
        std::uniform_real_distribution<double> u(0, 1);
        if (u(rng) >= o.leave_rate) return;
        Departure d;
        d.slot = present[std::uniform_int_distribution<std::size_t>(0, present.size() - 1)(rng)];
        d.at = step->now() + std::uniform_int_distribution<std::int64_t>(0, 4000)(rng);
        d.teardown = u(rng) < 0.5;
        departure = d;
    }

    // --- lost connections
    struct DropPlan {
        std::int64_t at = 0;
        int slot = -1;
        std::int64_t outage_ms = 0;
    };
    // A peer cut off from the room, from the moment its cable is pulled until it is back in
    // its place with its table the master's again, or out of the game.
    struct Outage {
        int slot = -1;
        std::int64_t plug_at = 0; // the cable goes back in
        bool plugged = false;
        bool lost = false; // its client has seen the connection go
        std::optional<std::int64_t> rejoined_at;
    };

    bool Away(int slot) const {
        return std::any_of(outages.begin(), outages.end(),
                           [slot](const Outage& a) { return a.slot == slot; });
    }

    std::int64_t GraceMs() const {
        const auto grace = o.grace ? std::chrono::seconds(*o.grace) : server::Config{}.rejoin_grace;
        return std::chrono::duration_cast<std::chrono::milliseconds>(grace).count();
    }

    void DrawDrop() {
        std::vector<int> present;
        for (auto& s : slots)
            if (s && std::find(departed.begin(), departed.end(), s->slot) == departed.end() &&
                !Away(s->slot) && !(departure && departure->slot == s->slot))
                present.push_back(s->slot);
        // Somebody must stay connected to finish the game.
        if (present.size() < 2) return;
        std::uniform_real_distribution<double> u(0, 1);
        if (u(drop_rng) >= o.drop_rate) return;
        DropPlan d;
        d.slot =
            present[std::uniform_int_distribution<std::size_t>(0, present.size() - 1)(drop_rng)];
        d.at = step->now() + std::uniform_int_distribution<std::int64_t>(0, 4000)(drop_rng);
        // Mostly a short outage, taken back within the grace (or not quite, near its end);
        // a quarter of them up to twice the grace.
        const std::int64_t grace = std::max<std::int64_t>(GraceMs(), 1000);
        d.outage_ms = u(drop_rng) < 0.25
                          ? std::uniform_int_distribution<std::int64_t>(grace, 2 * grace)(drop_rng)
                          : std::uniform_int_distribution<std::int64_t>(100, grace)(drop_rng);
        drop_plan = d;
    }

    void Pull(const DropPlan& d) {
        auto& slot = slots[static_cast<std::size_t>(d.slot)];
        if (!slot || Away(d.slot) ||
            std::find(departed.begin(), departed.end(), d.slot) != departed.end())
            return;
        SimPeer* sp = slot.get();
        ++summary.drops;
        Outage a;
        a.slot = d.slot;
        a.plug_at = step->now() + d.outage_ms;
        outages.push_back(a);
        if (trace.on()) {
            const int seat =
                sp->peer->run([](engine::Engine&) { return playerControll::Playernumber; });
            trace.Write(
                TraceTime(step->now()),
                {{"ev", "drop"}, {"peer", sp->name}, {"seat", seat}, {"outage_ms", d.outage_ms}});
        }
        sp->peer->cable()->unplug();
    }

    // Follows every peer cut off: its client sees the loss, retries on its own, and takes the
    // place back (then its table is compared again once it no longer waits for the master's),
    // or the place is given up and it is out of the game as if it had left. Why the game is
    // stuck, when it is.
    std::optional<std::string> FollowOutages(const PerPeer<SimPeer*>& live,
                                             const PerPeer<Status>& st) {
        for (auto it = outages.begin(); it != outages.end();) {
            Outage& a = *it;
            std::size_t i = 0;
            while (i < live.size() && live[i]->slot != a.slot)
                ++i;
            if (i == live.size()) {
                it = outages.erase(it);
                continue;
            }
            SimPeer& sp = *live[i];
            const Status& s = st[i];
            if (!a.plugged && s.now >= a.plug_at) {
                sp.peer->cable()->plug();
                a.plugged = true;
            }
            if (!a.lost && s.reconnecting) a.lost = true;
            if (!a.rejoined_at && !s.reconnecting && !s.in_room) {
                // The place is given up: the grace ran out (or there is none).
                ++summary.drop_departures;
                departed.push_back(a.slot);
                if (trace.on())
                    trace.Write(TraceTime(step->now()),
                                {{"ev", "leave"}, {"peer", sp.name}, {"how", "connection lost"}});
                sp.peer->cable()->plug();
                it = outages.erase(it);
                continue;
            }
            if (a.lost && !a.rejoined_at && !s.reconnecting && s.in_room) {
                ++summary.rejoins;
                a.rejoined_at = step->now();
                if (trace.on())
                    trace.Write(TraceTime(step->now()),
                                {{"ev", "rejoin"}, {"peer", sp.name}, {"seat", s.seat}});
            }
            if (a.rejoined_at) {
                // Out of the room again before its table was the room's: it gave its place up
                // (the master's role came to it, and no table to hold it).
                if (!s.in_room) {
                    ++summary.drop_departures;
                    departed.push_back(a.slot);
                    if (trace.on())
                        trace.Write(
                            TraceTime(step->now()),
                            {{"ev", "leave"}, {"peer", sp.name}, {"how", "gave its place up"}});
                    it = outages.erase(it);
                    continue;
                }
                if (s.playing() && !s.awaiting) {
                    it = outages.erase(it);
                    continue;
                }
                if (step->now() - *a.rejoined_at > kAwaitMs)
                    return fmt::format("{} took its place back {} s ago but its table is not "
                                       "the master's yet",
                                       sp.name, kAwaitMs / 1000);
            }
            ++it;
        }
        return std::nullopt;
    }

    // The game is over for the others: a person still cut off gives up.
    void EndOutages() {
        for (const Outage& a : outages) {
            SimPeer* sp = slots[static_cast<std::size_t>(a.slot)].get();
            if (!sp) continue;
            sp->peer->cable()->plug();
            if (a.rejoined_at) continue;
            departed.push_back(a.slot);
            sp->peer->run([sp](engine::Engine&) { sp->client().disconnect(); });
            if (trace.on())
                trace.Write(TraceTime(step->now()),
                            {{"ev", "leave"}, {"peer", sp->name}, {"how", "gave up"}});
        }
        outages.clear();
        drop_plan.reset();
    }

    // Plays one game from the menu to its end and back; false when it got stuck.
    bool PlayGame() {
        handovers = 0;
        compared = 0;
        unchanged = unchanged_at_turn = 0;
        departure.reset();
        departed.clear();
        drop_plan.reset();
        outages.clear();
        // Departures drawn from the game's own seed: a game replays alone from its seed.
        rng.seed(Mix(game_seed, 0x5EA7));
        drop_rng.seed(Mix(game_seed, 0xD209));
        hostile_rng.seed(Mix(game_seed, 0xB4D));
        frozen = false;
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (!slots[i]) Make(slots[i], static_cast<int>(i));
        const std::uint64_t seed = game_seed;
        Each([seed](SimPeer& sp) {
            sp.game_seed = seed;
            return 0;
        });
        const std::string room = fmt::format("{}{}", room_prefix, game_seed);
        if (!Connect() || !Join(room) || !StartGame()) return false;

        const std::int64_t started = step->now();
        game_t0 = started;
        // The hand history counts from the master's game scene start.
        for (const auto& t0 : Each([](SimPeer& sp) -> std::optional<std::int64_t> {
                 main* t = sp.Table();
                 if (!t || !t->IsMasterClient) return std::nullopt;
                 return sp.scene_started;
             }))
            if (t0) game_t0 = *t0;
        master_slot.reset();
        // The people are seated in the order they joined: the modified client came last.
        hostile_seat = o.hostile != Hostile::None ? o.peers : -1;
        if (trace.on()) {
            auto rule = [this](const char* k) {
                auto it = o.rules.find(k);
                return it != o.rules.end() && it->second == "1" ? 1 : 0;
            };
            // Who sits where, and the round-end rule the waiting room settled (every peer
            // stores the master's).
            struct Seat {
                int seat = 0;
                bool master = false;
                std::string rule;
            };
            const auto seats = Each([](SimPeer& sp) {
                Seat s;
                s.seat = playerControll::Playernumber;
                if (main* t = sp.Table()) s.master = t->IsMasterClient;
                s.rule = settings::read(sp.engine().store(), keys::MultiplayerPlayerGameEnd);
                return s;
            });
            json seating = json::array();
            std::string round_end_rule;
            const auto live = Live();
            for (std::size_t i = 0; i < seats.size(); ++i) {
                seating.push_back({{"peer", live[i]->name},
                                   {"nickname", live[i]->nickname},
                                   {"seat", seats[i].seat}});
                if (seats[i].master || round_end_rule.empty()) round_end_rule = seats[i].rule;
            }
            trace.Write(TraceTime(started), {{"ev", "start"},
                                             {"seed", game_seed},
                                             {"online", true},
                                             {"peers", o.peers},
                                             {"fill", o.fill},
                                             {"speed", o.speed},
                                             {"rules",
                                              {{"FEUER", rule("FEUER")},
                                               {"SCHIEBEN", rule("SCHIEBEN")},
                                               {"SpezialPlayerLost", rule("SpezialPlayerLost")}}},
                                             {"MultiplayerPlayerGameEnd", round_end_rule},
                                             {"hostile", std::string(HostileName(o.hostile))},
                                             {"hostile_seat", hostile_seat},
                                             {"seats", seating},
                                             {"resumed", false}});
        }
        std::vector<int> seated;
        for (auto* sp : Live())
            seated.push_back(sp->slot);

        for (;;) {
            const auto live = Live();
            auto st = Each(live, [](SimPeer& sp) { return Gather(sp); });
            Record(live, st);
            if (const auto why = FollowOutages(live, st)) return StuckGame(*why);
            NoteMaster(live, st);
            Faults(live, st);

            PerPeer<SimPeer*> playing;
            const Status* master = nullptr;
            bool all_over = true;
            for (std::size_t i = 0; i < st.size(); ++i) {
                const bool gone =
                    std::find(departed.begin(), departed.end(), live[i]->slot) != departed.end();
                // A modified client's own table is not the game's: it is neither compared nor
                // waited for.
                if (IsHostile(*live[i])) continue;
                if (const auto a = std::find_if(
                        outages.begin(), outages.end(),
                        [slot = live[i]->slot](const Outage& x) { return x.slot == slot; });
                    a != outages.end()) {
                    // Cut off, it is not compared; back in its place, it sees the game's end
                    // too.
                    if (a->rejoined_at) all_over = all_over && st[i].over_shown;
                    continue;
                }
                if (!st[i].playing()) {
                    if (!gone)
                        return StuckGame(live[i]->name + " is no longer at the table although "
                                                         "it did not leave");
                    continue;
                }
                playing.push_back(live[i]);
                if (st[i].master) master = &st[i];
                all_over = all_over && st[i].over_shown;
            }
            if (playing.empty()) return StuckGame("nobody is left at the table");
            if (all_over) break;

            // A hand-over is compared once every table has taken it, no card moves and every
            // peer's departure poll has seen who left (each polls on its own schedule).
            if (master && compared < handovers) {
                // Still the turn that was handed over (not already the next round's deal).
                bool quiet = master->turn == handover_seat;
                for (std::size_t i = 0; i < st.size(); ++i)
                    if (st[i].playing() && !IsHostile(*live[i]) && !Away(live[i]->slot))
                        quiet = quiet && st[i].turn == master->turn && !st[i].moving &&
                                !st[i].departure_unseen;
                if (quiet) {
                    Compare(playing);
                    compared = handovers;
                } else if (step->now() - handover_at > kQuietWaitMs) {
                    compared = handovers;
                }
            }
            for (std::size_t i = 0; i < st.size(); ++i) {
                if (!st[i].playing() || st[i].deferred == -1 || IsHostile(*live[i])) continue;
                // A table cut off plays on at once, as the app does: nothing to compare there.
                if (compared < handovers && !Away(live[i]->slot)) continue;
                // The computer seat's turn that waited for the comparison begins.
                SimPeer* sp = live[i];
                sp->peer->run([sp](engine::Engine&) {
                    main* t = sp->Table();
                    const int seat = sp->observer.deferred_seat;
                    sp->observer.deferred_seat = -1;
                    if (t && t->IsMasterClient && seat >= 1 && seat <= 4 &&
                        t->playerturnnumber == seat)
                        if (auto& p = t->Player[static_cast<std::size_t>(seat - 1)])
                            p->DoSomething();
                });
            }
            for (std::size_t i = 0; i < st.size(); ++i) {
                const Status& s = st[i];
                if (!s.playing() || !s.panel || s.acted || s.task != 0) continue;
                // A person who sees the connection gone waits for it to come back.
                if (Away(live[i]->slot)) continue;
                if (IsHostile(*live[i])) {
                    if (frozen) continue;
                    // A client that hangs at its first turn.
                    if (o.hostile == Hostile::SilentTurn) {
                        Freeze();
                        continue;
                    }
                }
                if (compared >= handovers || s.now - s.panel_since > kQuietWaitMs)
                    Act(*live[i], unchanged_at_turn);
            }

            if (departure && step->now() >= departure->at) {
                const Departure d = *departure;
                departure.reset();
                Depart(d);
            }
            if (drop_plan && step->now() >= drop_plan->at) {
                const DropPlan d = *drop_plan;
                drop_plan.reset();
                Pull(d);
            }
            if (step->now() - started > o.stuck_after_ms)
                return StuckGame(
                    fmt::format("not over after {} virtual minutes", o.stuck_after_ms / 60000));
            if (step->now() - std::max(handover_at, started) > kNoTurnMs)
                return StuckGame(
                    fmt::format("no turn began for {} virtual minutes", kNoTurnMs / 60000));
            HostileStep();
            if (!step->advance(kStepMs)) return StuckGame(step->failure());
        }
        EndOutages();
        if (!BackToMenu()) return false;
        // A person who took the game end's way back should not be told of a lost connection.
        const auto live = Live();
        const auto st = Each([](SimPeer& sp) { return Gather(sp); });
        for (std::size_t i = 0; i < st.size(); ++i)
            if (!st[i].menu_error.empty() && !IsHostile(*live[i]) &&
                std::find(departed.begin(), departed.end(), live[i]->slot) == departed.end())
                problems.push_back(
                    {game, fmt::format("note: online game {} (seed {}): back from "
                                       "the game's end, {}'s menu says: {}",
                                       game, game_seed, live[i]->name, st[i].menu_error)});
        return true;
    }

    // Always false, so that PlayGame can report and leave in one statement.
    bool StuckGame(const std::string& why) {
        Stuck(why);
        return false;
    }

    const Options& o;
    std::string url;
    TraceLines trace;
    std::mt19937_64 rng;
    std::string room_prefix;
    std::unique_ptr<online::InProcess> world; // in process: this game's server
    std::unique_ptr<online::Lockstep> step;
    std::vector<std::unique_ptr<SimPeer>> slots;
    std::uint64_t generation = 0;
    OnlineSummary summary;
    std::vector<Problem> problems;

    int game = -1;
    std::uint64_t game_seed = 0;
    std::int64_t game_t0 = 0;
    long handovers = 0, compared = 0;
    std::int64_t handover_at = 0;
    int handover_seat = -1;
    int unchanged = 0, unchanged_at_turn = 0;
    std::optional<Departure> departure;
    std::vector<int> departed;
    std::mt19937_64 drop_rng;
    std::optional<DropPlan> drop_plan;
    std::vector<Outage> outages;
    bool first_disagreement_ = false;
    int game_violations = 0;
    std::optional<int> master_slot; // who the trace last named master
    std::mt19937_64 hostile_rng;
    bool frozen = false;   // the modified client hangs
    int hostile_seat = -1; // its seat in this game
};

} // namespace

struct OnlineRunner::Impl {
    explicit Impl(Options options) : o(std::move(options)), trace(o.trace) {
        // Only in process do the server's grace and the clients' retries run on virtual time.
        if (o.drop_rate > 0 && (o.sockets || !o.server.empty()))
            throw std::invalid_argument("lost connections are played in process only");
        if (!o.server.empty()) {
            url = o.server;
        } else if (o.sockets) {
            server = std::make_unique<online::LocalServer>(ServerConfig(o));
            url = server->url();
        }
    }

    OnlineSummary Run(const std::function<void(int, int)>& progress) {
        const std::clock_t cpu0 = std::clock();
        const int jobs = std::clamp(o.jobs, 1, std::max(1, o.games));
        std::vector<std::unique_ptr<Worker>> workers;
        for (int j = 0; j < jobs; ++j)
            workers.push_back(std::make_unique<Worker>(o, url));
        std::atomic<int> next{0};
        std::mutex mutex;
        std::map<int, std::vector<std::string>> finished; // hand histories not written yet
        int written = 0, done = 0;
        std::exception_ptr error;
        auto work = [&](Worker& w) {
            try {
                for (int g; (g = next++) < o.games;) {
                    auto lines = w.Play(g);
                    std::lock_guard lock(mutex);
                    finished[g] = std::move(lines);
                    // Written in game order, whichever job finished first.
                    for (auto it = finished.begin(); it != finished.end() && it->first == written;
                         it = finished.erase(it), ++written)
                        for (const auto& line : it->second)
                            trace.WriteLine(line);
                    ++done;
                    if (progress) progress(done, o.games);
                }
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!error) error = std::current_exception();
                next = o.games;
            }
        };
        if (jobs == 1) {
            work(*workers[0]);
        } else {
            std::vector<std::thread> threads;
            for (auto& w : workers)
                threads.emplace_back([&work, &w] { work(*w); });
            for (auto& t : threads)
                t.join();
        }
        if (error) std::rethrow_exception(error);
        trace.Flush();

        OnlineSummary summary;
        summary.peers = o.peers;
        summary.hostile = o.hostile;
        summary.base.wins_by_seat.assign(4, 0);
        std::vector<Problem> all;
        for (auto& w : workers) {
            const auto& s = w->summary;
            summary.base.games += s.base.games;
            summary.base.rounds += s.base.rounds;
            summary.base.turns += s.base.turns;
            summary.base.stuck += s.base.stuck;
            summary.base.invariant_violations += s.base.invariant_violations;
            summary.base.virtual_seconds += s.base.virtual_seconds;
            for (std::size_t i = 0; i < 4; ++i)
                summary.base.wins_by_seat[i] += s.base.wins_by_seat[i];
            summary.departures += s.departures;
            summary.disagreements += s.disagreements;
            summary.drops += s.drops;
            summary.rejoins += s.rejoins;
            summary.drop_departures += s.drop_departures;
            summary.hostile_wins += s.hostile_wins;
            all.insert(all.end(), w->problems.begin(), w->problems.end());
        }
        std::stable_sort(all.begin(), all.end(),
                         [](const Problem& a, const Problem& b) { return a.game < b.game; });
        for (auto& p : all)
            problems.push_back(std::move(p.line));
        summary.base.cpu_seconds = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
        summary.base.games_per_cpu_second =
            summary.base.cpu_seconds > 0 ? summary.base.games / summary.base.cpu_seconds : 0;
        return summary;
    }

    Options o;
    Trace trace;
    std::unique_ptr<online::LocalServer> server;
    std::string url; // empty: every game in process
    std::vector<std::string> problems;
};

OnlineRunner::OnlineRunner(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header does
// not have.
OnlineRunner::~OnlineRunner() = default;
OnlineSummary OnlineRunner::Run(const std::function<void(int, int)>& progress) {
    return impl_->Run(progress);
}
// The reference stays valid as long as the runner does, and the list grows with each game played.
const std::vector<std::string>& OnlineRunner::Problems() const {
    return impl_->problems;
}

} // namespace sim
