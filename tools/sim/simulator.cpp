/*
 * Runs games on the engine in one loop, Run, which taps for seat 0, reloads the scene when a
 * resume check is due and otherwise steps the engine. The table calls back through the On...
 * methods; these count, check and trace, and leave flags such as reload_, seat0_turn_ and
 * round_over_ for the loop to act on. A computer seat's choice is not reported by the table, so it
 * is kept in pending_ and inferred from later changes to its hand, a knock or the end of the turn.
 */
#include "tools/sim/runner.hpp"

#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "players/PlayerKI.hpp"
#include "players/levels/observe.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "tools/sim/level_play.hpp"
#include "tools/sim/seat_player.hpp"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

namespace sim {

using json = nlohmann::ordered_json;
namespace keys = settings::keys;

namespace {

// Returns the address of the key constant, or null for a name that is none of the three; Run skips
// such a name.
const settings::StringKey* RuleKey(const std::string& name) {
    if (name == keys::FEUER.name) return &keys::FEUER;
    if (name == keys::SCHIEBEN.name) return &keys::SCHIEBEN;
    if (name == keys::SpezialPlayerLost.name) return &keys::SpezialPlayerLost;
    return nullptr;
}

// Seeds of the scenes of one game: the first deals from the game's seed, each resume goes on
// from a stream of its own.
std::uint64_t SceneSeed(std::uint64_t game_seed, int resumes) {
    // A SplitMix64-style mix: unsigned overflow wraps by design, and the same pair gives the same
    // seed on each run. Neighbouring inputs, such as resumes 0 and 1 of one game, end up with
    // unrelated seeds.
    std::uint64_t z = game_seed * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(resumes);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// How many hand slots differ; `slot` is the last one that does.
int SlotChange(const std::array<int, 3>& before, const std::array<int, 3>& after, int* slot) {
    // With {5, 9, 12} before and {5, 20, 12} after, the result is 1 and *slot is 1. *slot is left
    // untouched when nothing differs.
    int changed = 0;
    for (int i = 0; i < 3; ++i)
        if (before[static_cast<std::size_t>(i)] != after[static_cast<std::size_t>(i)]) {
            ++changed;
            *slot = i;
        }
    return changed;
}

} // namespace

json Summary::ToJson() const {
    // Scaling before std::round keeps three decimals for the times, so 1.23456 is written as
    // 1.235, and one decimal for the rate.
    json out = {{"games", games},
                {"rounds", rounds},
                {"turns", turns},
                {"wins_by_seat", wins_by_seat},
                {"stuck", stuck},
                {"invariant_violations", invariant_violations},
                {"virtual_seconds", std::round(virtual_seconds * 1000.0) / 1000.0},
                {"cpu_seconds", std::round(cpu_seconds * 1000.0) / 1000.0},
                {"games_per_cpu_second", std::round(games_per_cpu_second * 10.0) / 10.0}};
    AddLevelFigures(out, wins_by_seat, games, levels, strong_nanos);
    return out;
}

// trace_ has to read the member options_, as the parameter has already been moved from. This
// relies on options_ being declared before trace_ in the class.
Runner::Runner(Options options) : options_(std::move(options)), trace_(options_.trace) {
    engine::EngineOptions o;
    o.virtual_clock = true;
    o.skip_idle_frames = true;
    // Without a home directory the store lives in memory, so settings and the saved game end with
    // the run.
    o.memory_store = !options_.home;
    o.home = options_.home;
    o.platform.seed = options_.seed;
    o.platform.language = engine::SystemLanguage::English;
    o.log_level = engine::LogLevel::Warning;
    o.log_stderr = false;
    engine_ = std::make_unique<engine::Engine>(o);
    // The callback keeps `this`, so the Runner must stay at one address while the engine lives. It
    // runs for the first game, for restarts and for resume reloads alike.
    engine_->register_scene(kGameSceneIndex, "Game", [this](engine::Scene& s) { BuildScene(s); });
    // One slot per computer seat plus seat 0: 4 opponents give 5 slots.
    summary_.wins_by_seat.assign(static_cast<std::size_t>(options_.opponents) + 1, 0);
    summary_.levels = options_.levels;
}

// Defined here because runner.hpp only forward declares Engine, and the unique_ptr needs the full
// type to delete it.
Runner::~Runner() = default;

// Trace times count from the start of the loaded scene, so they begin again at 0 after a reload.
std::int64_t Runner::SceneTime() const {
    return engine_->now() - scene_started_;
}

void Runner::BuildScene(engine::Scene& s) {
    const bool resumed = !settings::read(engine_->store(), keys::SaveGame).empty();
    // A game found saved at the start (--resume) is the run's first game, not a resume of one.
    if (resumed && game_ > 0) {
        ++resumes_;
    } else {
        ++game_;
        game_seed_ = GameSeed(options_.seed, game_);
        resumes_ = 0;
        turns_in_game_ = 0;
        game_started_ = engine_->now();
        game_over_ = false;
    }
    // Registered before the table's own start, so the start line comes before the deal.
    s.on_start([this, resumed] { SceneStarted(resumed); });
    GameSceneHooks hooks;
    hooks.observer = this;
    BuildGameScene(s, hooks);
    // These pointers belong to the scene being built and have to be looked up again on each load;
    // those from the previous scene must not be used any more.
    table_ = FindTable(s);
    control_ = s.find("Control");
    panel_ = s.find("RoundEndGameObject");
    continue_ = s.find("Continue");
    restart_ = s.find("RestartButton");
    table_->RND.emplace(SceneSeed(game_seed_, resumes_));
}

void Runner::SceneStarted(bool resumed) {
    // The resets come before the trace check, so they also happen when no trace is written. A
    // choice pending in the old scene is dropped, as its hand can no longer be compared.
    scene_started_ = engine_->now();
    deck_seen_ = false;
    seat0_turn_ = false;
    round_over_ = false;
    pending_.reset();
    auto& store = engine_->store();
    auto rule = [&store](const settings::StringKey& k) {
        return settings::read(store, k) == "1" ? 1 : 0;
    };
    if (!trace_.on()) return;
    trace_.Write(0, {{"ev", "start"},
                     {"seed", game_seed_},
                     {"opponents", options_.opponents},
                     {"speed", options_.speed},
                     {"rules",
                      {{"FEUER", rule(keys::FEUER)},
                       {"SCHIEBEN", rule(keys::SCHIEBEN)},
                       {"SpezialPlayerLost", rule(keys::SpezialPlayerLost)}}},
                     {"resumed", resumed}});
}

// A fresh game without tapping: the first one, and the one after a stuck game.
void Runner::NewGameScene() {
    settings::write(engine_->store(), keys::SaveGame, "");
    // Drops a resume check that was asked for but not finished, so that the new game is neither
    // reloaded nor compared with the old table.
    reload_ = swallow_turn_ = resumed_turn_ = false;
    expected_.reset();
    unchanged_turns_ = 0;
    engine_->load_scene_now(kGameSceneIndex);
}

// Shown as a person sees it: active, and neither it nor a parent shrunk to nothing.
bool Runner::Visible(const engine::GameObject* o) {
    // A null object counts as not visible, so an object that was not found simply never becomes
    // due for a tap.
    if (!o || !o->active()) return false;
    for (const engine::GameObject* p = o; p; p = p->parent())
        if (p->transform().local_scale().x == 0) return false;
    return true;
}

// Records the problem and lets the game go on; the count and the line in problems_ do not depend
// on the trace being on.
void Runner::Violation(const std::string& what) {
    ++summary_.invariant_violations;
    const std::string line =
        fmt::format("invariant: game {} (seed {}): {}", game_, game_seed_, what);
    problems_.push_back(line);
    if (trace_.on()) trace_.Write(SceneTime(), {{"ev", "violation"}, {"what", what}});
}

// Only records; the caller moves on to the next game.
void Runner::Stuck(const std::string& why) {
    ++summary_.stuck;
    problems_.push_back(fmt::format("stuck: game {} (seed {}): {}", game_, game_seed_, why));
    if (trace_.on())
        trace_.Write(SceneTime(), {{"ev", "stuck"}, {"seed", game_seed_}, {"why", why}});
}

void Runner::Report(int seat, const char* what, std::optional<int> take, std::optional<int> give,
                    std::int64_t t) {
    if (!trace_.on()) return;
    // An absent card is written as null rather than left out, so action lines have the same
    // fields. For a computer seat, t is the time its turn began, not the time the action was
    // noticed.
    trace_.Write(t, {{"ev", "action"},
                     {"seat", seat},
                     {"action", what},
                     {"take", take ? json(*take) : json(nullptr)},
                     {"give", give ? json(*give) : json(nullptr)}});
}

// A computer seat chose at its turn start: an exchange shows at once in its hand; a knock once
// its timer has run; a pass when the turn is over and nothing else happened.
void Runner::Watch() {
    if (!pending_ || !table_) return;
    // Player holds the computer seats only, so seat 1 is at index 0.
    const auto& p = table_->Player[static_cast<std::size_t>(pending_->seat - 1)];
    if (!p) return;
    const std::array<int, 3> now{p->Card1, p->Card2, p->Card3};
    int slot = -1;
    // One changed slot means a single exchange, more than one means the whole hand was swapped.
    // The new card in the changed slot is the one taken, the old one the one given.
    const int changed = SlotChange(pending_->hand, now, &slot);
    if (changed == 1) {
        const auto s = static_cast<std::size_t>(slot);
        Report(pending_->seat, ActionName(Action::Exchange), now[s], pending_->hand[s],
               pending_->t);
        unchanged_turns_ = 0;
        pending_.reset();
    } else if (changed > 1) {
        Report(pending_->seat, ActionName(Action::ExchangeAll), std::nullopt, std::nullopt,
               pending_->t);
        unchanged_turns_ = 0;
        // A knock counts only if nobody had knocked when the turn began; otherwise an earlier
        // knock could be taken for this turn's action.
        pending_.reset();
    } else if (pending_->tapped == -1 && table_->TappedPlayer == pending_->seat) {
        Report(pending_->seat, ActionName(Action::Knock), std::nullopt, std::nullopt, pending_->t);
        pending_.reset();
    }
}

void Runner::Resolve(bool turn_over) {
    // Watch goes first, so an exchange or knock not yet noticed is reported as such and not as a
    // pass.
    Watch();
    if (!pending_ || !turn_over) return;
    // Example: a hand of 31 seen at rounds 7 is reported as thirty_one if rounds is 8 by now, and
    // as a pass if it is still 7.
    const bool ended = summary_.rounds != pending_->rounds;
    const Action a = ended && pending_->thirty_one ? Action::ThirtyOne : Action::Pass;
    Report(pending_->seat, ActionName(a), std::nullopt, std::nullopt, pending_->t);
    pending_.reset();
}

void Runner::OnDeck(const main& t) {
    deck_seen_ = true;
    if (trace_.on()) trace_.Write(SceneTime(), DeckEvent(t));
}

void Runner::OnOpening(const main& t) {
    // After a reload the middle is the one from before, so the count of unchanged turns goes on;
    // only a fresh opening sets it to 0.
    if (expected_) {
        const std::string d = Difference(expected_->Resumed(), TableSnapshot::Of(t));
        if (!d.empty()) Violation("the resumed table differs from the saved turn: " + d);
        expected_.reset();
    } else {
        unchanged_turns_ = 0;
    }
    if (trace_.on()) trace_.Write(SceneTime(), OpeningEvent(t));
}

void Runner::OnTurn(const main& t, int seat) {
    // A new turn proves that the previous one is over, so its pending choice is settled before
    // pending_ is set again.
    Resolve(true);
    SetLevels();
    // The flag also stops an endless loop: with resume_every at 1, the repeated turn would
    // otherwise ask for another reload each time.
    if (resumed_turn_) {
        // The turn the reload interrupted begins again: not a new turn start.
        resumed_turn_ = false;
    } else {
        ++summary_.turns;
        ++turns_in_game_;
        // With resume_every at 3, turns 3, 6 and 9 of the game are checked. The saved record is
        // first compared with the live table; the live snapshot is then kept for OnOpening to
        // compare with the reloaded table.
        if (options_.resume_every > 0 && turns_in_game_ % options_.resume_every == 0) {
            const auto now = TableSnapshot::Of(t);
            std::string why;
            const auto saved =
                TableSnapshot::FromRecord(settings::read(engine_->store(), keys::SaveGame), &why);
            if (!saved)
                Violation("the saved turn record cannot be read back: " + why);
            else if (const std::string d = Difference(now, *saved); !d.empty())
                Violation("the saved turn record differs from the table: " + d);
            expected_ = now;
            reload_ = swallow_turn_ = true;
            // Leaves before the turn is traced or counted as unchanged; both happen when it begins
            // again after the reload.
            return;
        }
    }
    if (trace_.on()) trace_.Write(SceneTime(), TurnEvent(t, seat));
    const auto hand = SeatHand(t, seat);
    if (!hand) {
        Violation(fmt::format("seat {} was given the turn without cards", seat));
        ++unchanged_turns_;
        return;
    }
    const bool thirty_one = t.HandValue((*hand)[0], (*hand)[1], (*hand)[2]) >= 31.0f;
    if (seat == 0) {
        // Taken before the increment below, so the current turn is not included: right after a new
        // middle seat 0 sees 0, and one idle turn later it would see 1.
        seat0_unchanged_ = unchanged_turns_;
        if (thirty_one)
            Report(0, ActionName(Action::ThirtyOne), std::nullopt, std::nullopt, SceneTime());
        else
            seat0_turn_ = true;
    } else {
        // Keeps what Watch and Resolve compare against later: the hand, who had knocked and the
        // number of rounds, all as they were at the turn's start.
        pending_ = Pending{seat, *hand, SceneTime(), t.TappedPlayer, summary_.rounds, thirty_one};
    }
    ++unchanged_turns_;
}

bool Runner::PlayTurn(main&, int) {
    // Reading the mark clears it, so one reload request swallows a single turn and the repeated
    // turn is played.
    const bool swallow = swallow_turn_;
    swallow_turn_ = false;
    return swallow;
}

void Runner::OnNewMid(const main& t, bool reshuffled) {
    // Settles the last choice first, so its action line is written before the new middle.
    Resolve(true);
    unchanged_turns_ = 0;
    if (trace_.on()) trace_.Write(SceneTime(), NewMidEvent(t, reshuffled));
}

void Runner::OnMoveFinished(const main& t, int card) {
    std::string why;
    if (!t.CardsConsistent(&why))
        Violation(fmt::format("after the move of card {}: {}", card, why));
}

void Runner::OnRoundEnd(const main& t) {
    // Must rise before Resolve, which tells a round-ending 31 from a pass by the changed count.
    ++summary_.rounds;
    round_over_ = true;
    Resolve(true);
    seat0_turn_ = false;
    if (trace_.on()) trace_.Write(SceneTime(), RoundEndEvent(t));
    if (t.GameEnd) OnGameEnd(t);
    // Starts at 1 for seat 0; a computer seat counts while it has 0 lives or more. Lives of 3, 0,
    // -1 and 2 give 1 + 3 = 4 seats.
    int seats = 1;
    for (const auto& p : t.Player) {
        if (p && (p->Lives < -1 || p->Lives > 3))
            Violation(fmt::format("a computer seat has {} lives", p->Lives));
        if (p && p->Lives >= 0) ++seats;
    }
    if (playerControll::Lives < -1 || playerControll::Lives > 3)
        Violation(fmt::format("seat 0 has {} lives", playerControll::Lives));
    if (seats != t.PlayerLived)
        Violation(fmt::format("PlayerLived is {} with {} seats in the game", t.PlayerLived, seats));
}

void Runner::OnGameEnd(const main& t) {
    // Both OnRoundEnd and Run can call this for the same game; the flag keeps the win from being
    // counted twice.
    if (game_over_) return;
    game_over_ = true;
    const bool won = playerControll::Lives >= 0;
    int winner = 0;
    if (!won) {
        // The human is out: the game goes to the best computer hand still in it.
        float best = -1;
        for (int s = 1; s <= 4; ++s) {
            const auto& p = t.Player[static_cast<std::size_t>(s - 1)];
            if (!p || p->Lives < 0) continue;
            const float v = p->GetPoints();
            // The strict comparison gives a tie to the lower seat number.
            if (v > best) {
                best = v;
                winner = s;
            }
        }
    }
    if (winner >= 0 && static_cast<std::size_t>(winner) < summary_.wins_by_seat.size())
        ++summary_.wins_by_seat[static_cast<std::size_t>(winner)];
    if (won) ++seat0_wins_;
    if (trace_.on())
        trace_.Write(SceneTime(), {{"ev", "game_end"}, {"place", t.GameEndPlace}, {"won", won}});
}

// The game is over and its buttons are shown: the counters must have moved with it.
void Runner::GameFinished() {
    ++games_counted_;
    auto& store = engine_->store();
    // The store may already hold counts from earlier runs, so only the growth since Run began is
    // compared: a base of 12 and a value of 15 mean 3 games.
    const int games = settings::read(store, keys::Games) - games_base_;
    const int wins = settings::read(store, keys::WINSXXX) - wins_base_;
    if (games != games_counted_)
        Violation(fmt::format("\"Games\" counted {} finished games, {} were played", games,
                              games_counted_));
    if (wins != seat0_wins_)
        Violation(fmt::format("\"WINSXXX\" counted {} wins, seat 0 won {}", wins, seat0_wins_));
    if (!settings::read(store, keys::SaveGame).empty())
        Violation("the saved game outlived the game's end");
}

// The computer seats play at the levels asked for, whatever the store holds.
void Runner::SetLevels() {
    // Runs at each turn start, so players of a newly loaded scene get their level too. levels[0]
    // belongs to seat 0 and is used in PlaySeat0, hence the k + 1.
    if (options_.levels.empty() || !table_) return;
    for (std::size_t k = 0; k < table_->Player.size(); ++k) {
        auto& p = table_->Player[k];
        if (!p || k + 1 >= options_.levels.size()) continue;
        p->Level = options_.levels[k + 1];
        // The players write their decision times straight into summary_, so the vector must
        // outlive their use of it.
        p->DecisionNanos = &summary_.strong_nanos;
    }
}

void Runner::PlaySeat0() {
    // Cleared first, so the loop asks for one choice per turn.
    seat0_turn_ = false;
    main& t = *table_;
    TurnView v;
    v.hand = {playerControll::Card1, playerControll::Card2, playerControll::Card3};
    v.mid = {t.midCard1, t.midCard2, t.midCard3};
    v.first_turn = !t.GameHasStarted;
    v.someone_knocked = t.TappedPlayer != -1;
    v.turns_without_change = seat0_unchanged_;
    v.seats_in_game = t.PlayerLived;
    const Choice c =
        options_.levels.empty()
            ? SeatPlayer::Decide(v, [&t](int a, int b, int d) { return t.HandValue(a, b, d); })
            : LevelChoice(options_.levels[0], ki::Observe(t, 0, v.hand), &summary_.strong_nanos);
    std::optional<int> take, give;
    // The cards are looked up before the taps, while the slots still hold their old contents.
    if (c.action == Action::Exchange) {
        take = v.mid[static_cast<std::size_t>(c.mid)];
        give = v.hand[static_cast<std::size_t>(c.own)];
    }
    if (c.action == Action::Exchange || c.action == Action::ExchangeAll) unchanged_turns_ = 0;
    // Reported before the clicks, so the action precedes in the trace whatever the clicks set off.
    Report(0, ActionName(c.action), take, give, SceneTime());
    for (const auto& name : SeatPlayer::Taps(c))
        if (!engine_->click(name)) Violation("seat 0 could not tap " + name);
}

Summary Runner::Run(const std::function<void(int, int)>& progress) {
    auto& store = engine_->store();
    // Settings are written before the first scene is loaded, so that the first game already finds
    // them in the store.
    settings::write(store, keys::Player, options_.opponents);
    settings::write(store, keys::ANIMSPEED, options_.speed);
    for (const auto& [name, value] : options_.rules)
        if (const auto* k = RuleKey(name)) settings::write(store, *k, value);
    games_base_ = settings::read(store, keys::Games);
    wins_base_ = settings::read(store, keys::WINSXXX);

    const std::clock_t cpu0 = std::clock();
    const std::int64_t virtual0 = engine_->now();
    int done = 0;
    // Closes the current game, finished or stuck, and starts the next; false means the requested
    // number is reached. If the restart button cannot be tapped, the scene is loaded directly so
    // that the run still goes on.
    auto next_game = [&](bool tap) {
        ++done;
        if (progress) progress(done, options_.games);
        if (done >= options_.games) return false;
        unchanged_turns_ = 0;
        restart_tapped_ = tap;
        // Noted before the click, so the loop can tell by a changed load count that the new scene
        // has arrived.
        restart_load_ = engine_->scene_loads();
        if (!tap || !engine_->click("RestartButton")) {
            restart_tapped_ = false;
            if (tap) Violation("seat 0 could not tap RestartButton");
            NewGameScene();
        }
        return true;
    };
    if (options_.resume && !settings::read(store, keys::SaveGame).empty())
        engine_->load_scene_now(kGameSceneIndex);
    else
        NewGameScene();
    // Each pass handles the first thing that is due and starts over; the engine is stepped only
    // when nothing is. The order matters: a reload goes ahead of taps, and taps ahead of the time
    // limit.
    while (options_.games > 0) {
        // OnTurn only sets the flag, because the table is still in the middle of its callback
        // there; the scene is replaced once control is back in this loop.
        if (reload_) {
            reload_ = false;
            resumed_turn_ = true;
            engine_->load_scene_now(kGameSceneIndex);
            // If the reloaded scene did not report its deck, the deck line is written here from
            // the table.
            if (!deck_seen_ && trace_.on()) trace_.Write(SceneTime(), DeckEvent(*table_));
            continue;
        }
        // The new game's scene loads at the end of the next step.
        if (restart_tapped_ && engine_->scene_loads() != restart_load_) restart_tapped_ = false;
        if (!restart_tapped_ && round_over_ && (game_over_ || table_->GameEnd) &&
            Visible(restart_)) {
            round_over_ = false;
            // GameEnd may be set only after the round end was reported; the game's winner is then
            // counted here.
            if (!game_over_) OnGameEnd(*table_);
            game_over_ = false;
            // Has to come before next_game, whose tap starts a new game and may change the store
            // being checked.
            GameFinished();
            if (!next_game(true)) break;
            continue;
        }
        // The turn can begin before the controls are shown, so the choice waits until a person
        // could tap too.
        if (seat0_turn_ && Visible(control_)) {
            PlaySeat0();
            continue;
        }
        if (round_over_ && !game_over_ && !table_->GameEnd && Visible(continue_) &&
            Visible(panel_)) {
            round_over_ = false;
            if (!engine_->click("Continue")) Violation("seat 0 could not tap Continue");
            continue;
        }
        // The default limit of 7,200,000 ms is reported as 120 minutes.
        if (engine_->now() - game_started_ > options_.stuck_after_ms) {
            Stuck(
                fmt::format("not over after {} virtual minutes", options_.stuck_after_ms / 60000));
            if (!next_game(false)) break;
            continue;
        }
        // With no event left to run, further passes would change nothing, so the game is given up.
        if (!engine_->step()) {
            Stuck("nothing is due and no turn is running");
            if (!next_game(false)) break;
            continue;
        }
        // Looks after each step, so an exchange is noticed before later moves can change the hand
        // again.
        if (pending_) Watch();
    }
    trace_.Flush();
    // Includes stuck games.
    summary_.games = done;
    summary_.virtual_seconds = static_cast<double>(engine_->now() - virtual0) / 1000.0;
    summary_.cpu_seconds = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    // A very short run can measure 0 CPU seconds; the rate is then 0 instead of a division by
    // zero.
    summary_.games_per_cpu_second = summary_.cpu_seconds > 0 ? done / summary_.cpu_seconds : 0;
    return summary_;
}

Simulator::Simulator(Options options) : runner_(std::make_unique<Runner>(std::move(options))) {}
// Needs the complete Runner type, which simulator.hpp only forward declares.
Simulator::~Simulator() = default;
Summary Simulator::Run(const std::function<void(int, int)>& progress) {
    return runner_->Run(progress);
}
const std::vector<std::string>& Simulator::Problems() const {
    return runner_->Problems();
}

} // namespace sim
