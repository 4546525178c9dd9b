// Table start, the round start and the deal.
#include "table/main.hpp"

#include "players/PlayerKI.hpp"
#include "players/levels/observe.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "texts/language.hpp"

#include <fmt/format.h>

// Takes the table from the loaded scene to a dealt round. Start applies the stored settings, then
// either resumes a saved offline game or has StartFresh build the seats. Newround clears what the
// last round left; on the peer that deals it also mixes and starts the chain of tasks that ends in
// Austeilen. Offline that peer is this one, with the human at seat 0; online it is the master, and
// seats run from 1 to 4. In both cases the computer record of seat s is Player[s - 1], and Topcard
// counts down from 31 as cards leave the deck.
thread_local engine::GameObject* main::Pfeil_ = nullptr;

namespace {
constexpr engine::Vec3 kDeckPlace{-7.33f, 1.0f, 0.0f};
constexpr engine::Quat kZeroRotation{0, 0, 0, 0};

// These helpers accept null, so scene references can be passed on unchecked; an object the scene
// lacks is left out silently.
void SetText(engine::Text* t, const std::string& s) {
    if (t) t->text = s;
}
void SetScale(engine::GameObject* o, float s) {
    if (o) o->transform().set_local_scale({s, s, s});
}
// An object may carry either component, so both are tried and the one it has takes the image.
void SetSprite(engine::GameObject* o, const std::string& image) {
    if (!o) return;
    if (auto* im = o->get<engine::Image>()) im->image = image;
    if (auto* sp = o->get<engine::Sprite>()) sp->image = image;
}
} // namespace

main::main() = default;
main::~main() = default;

// Runs before Start, which needs the engine. Both arguments are kept by address and must outlive
// the table. A MainStapelforKI that is already set stays; otherwise this table is the one
// StartFresh hands to the computer players.
void main::Bind(engine::Engine& engine, engine::Scene& scene) {
    engine_ = &engine;
    scene_ = &scene;
    RND.emplace(engine.platform().make_random());
    Texts = std::make_unique<texts::GameLanguageData>();
    ResetDeckTables(CardTyp, CardPoints, CardColor);
    if (!MainStapelforKI) MainStapelforKI = this;
}

void main::Awake() {
    Engine().set_target_frame_rate(30);
}

// Every text is indexed by LanguageNumber, so the language must be chosen before this runs. The
// opponents' labels are not set here; Start writes them later.
void main::SetSceneTexts() {
    const auto L = static_cast<std::size_t>(LanguageNumber);
    const auto& T = *Texts;
    SetText(KnockAnimText, T.Knock[L]);
    SetText(QuitText, T.EndQuestion[L]);
    SetText(YesBT, T.Yes[L]);
    SetText(NoBT, T.No[L]);
    SetText(InfoText, T.ClickCardsToExange[L]);
    SetText(KnockBT, T.KnockB[L]);
    SetText(NewMixedText, T.New_mixed[L]);
    SetText(ToMenuBT, T.To_menu[L]);
    SetText(ContinueB1T, T.Continue[L]);
    SetText(ContinueB2T, T.NewGame[L]);
    SetText(GameEndToMenuBT, T.To_menu[L]);
    for (auto* notice : PlayerIsDisconnectedText)
        if (notice)
            if (auto* t = notice->get<engine::Text>()) t->text = T.PlayerLeft[L];
}

void main::Start() {
    auto& store = Store();
    // The look.
    const int des = settings::read(store, settings::keys::Des);
    // A value other than 0 or 1 leaves the scene's own look untouched.
    if (des == 1) {
        if (Background2) Background2->set_active(true);
    } else if (des == 0) {
        for (auto* b : ActionButtons)
            SetSprite(b, OldAB);
        SetSprite(SettingsImage, OldMB);
        for (auto* b : Background1)
            if (b) b->set_active(true);
        for (auto* r : Rahmen)
            SetSprite(r, OldRahmen);
        // Hidden by scale, not by the active flag: showBox in StartFresh switches these
        // backgrounds on again, and with scale 0 that does not bring them back.
        for (auto* b : PlayerBoxBackground)
            SetScale(b, 0);
    }
    countofPlayer = settings::read(store, settings::keys::Player);
    // A stored count outside the table's seats would index past the four computer records.
    if (countofPlayer < 1 || countofPlayer > 4) {
        Log().warning("stored number of opponents {} is not 1..4; playing with 3", countofPlayer);
        countofPlayer = 3;
    }
    Pfeil_ = Pfeil;
    if (Pfeil)
        if (auto* im = Pfeil->get<engine::Image>()) im->color = engine::Color::black();
    if (settings::read(store, settings::keys::PC) == 1) {
        if (Opponent1) Opponent1->color = {1, 0, 0, 1};
        if (Opponent2) Opponent2->color = {0, 0, 1, 1};
        if (Opponent3) Opponent3->color = {0, 1, 0, 1};
        if (Opponent4) Opponent4->color = {1, 0.647f, 0, 1};
    }
    for (int i = 0; i < 32; ++i)
        if (Cards2[static_cast<std::size_t>(i)])
            Cards2[static_cast<std::size_t>(i)]->set_tag(std::to_string(i));

    LanguageNumber = texts::ChooseLanguage(store, Engine().platform().system_language());
    Texts = std::make_unique<texts::GameLanguageData>();
    SetSceneTexts();

    playerControll::Timerstart = false;
    TappedPlayer = -1;
    playerControll::Tasknumber = 0;
    for (auto& p : Player)
        p.reset();
    ThisOnlinePlayerRank = 1;
    ContinueButtonText = ContinueButtonText_;
    PlayerBox_ = PlayerBox;
    Hearts = Hearts_;

    if (settings::read(store, settings::keys::ONLINEGAme) == "1") {
        OnlineGame = true;
        AnimSpeed = 0.5f;
        PlayerInTheOnlineGame = Net ? Net->PlayerCount() : 0;
    } else {
        AnimSpeed = settings::read(store, settings::keys::ANIMSPEED);
        // Written as a negated range so that NaN is refused too: every comparison with NaN is
        // false, so the negation is true. The ends 0 and 10 are refused as well.
        if (!(AnimSpeed > 0.0f && AnimSpeed < 10.0f)) {
            Log().warning("stored animation speed {} is unusable; using 0.5", AnimSpeed);
            AnimSpeed = 0.5f;
        }
        playerControll::Playernumber = 0;
    }
    const auto L = static_cast<std::size_t>(LanguageNumber);
    // ShowTurn builds its line from the label's text, so the label must hold the name the turn
    // message is to show.
    for (int s = 1; s <= 4; ++s)
        SetText(OpponentLabel(s), Texts->Opponent[L] + std::to_string(s));
    rotateClip = rotateClip_;
    rotateBackClip = rotateBackClip_;
    if (playerControll::Control) playerControll::Control->transform().set_local_scale({0, 0, 0});
    // Back in a game after a restart: this table says nothing until the master's table is here.
    if (OnlineGame && settings::read(store, settings::keys::RejoinStart) == "1") {
        // Cleared before the wait begins, so that the next table start is not taken for another
        // return to a running game. The rest of Start still runs; AwaitTable goes on beside it.
        settings::write(store, settings::keys::RejoinStart, "0");
        awaitingTable_ = true;
        if (ConnectionText) ConnectionText->text = Texts->Reconnecting[L];
        Scene().start(AwaitTable(++awaitAttempt_), "AwaitTable");
    }
    if (OnlineGame) OnlineTableStart();
    if (OnlineGame) Scene().start(KeepPlaceWhilePlaying(), "KeepPlaceWhilePlaying");
    Playerstart = OnlineGame ? 1 : 0;

    // The saved record belongs to the offline game: an online table starts fresh even when a
    // record is stored.
    if (settings::read(store, settings::keys::SaveGame).empty() || OnlineGame) {
        StartFresh();
    } else {
        ReloadGamedata();
    }
}

void main::StartFresh() {
    ResetDeckTables(CardTyp, CardPoints, CardColor);
    GameHasStarted = false;
    GameEnd = false;
    // countofPlayer counts opponents only, so offline the human is added: 3 opponents give 4
    // players.
    PlayerLived = OnlineGame ? PlayerInTheOnlineGame : countofPlayer + 1;
    for (auto* c : Cards2) {
        if (!c) continue;
        c->transform().set_position(kDeckPlace);
        c->transform().set_local_rotation(kZeroRotation);
    }
    midCard1 = midCard2 = midCard3 = -1;
    Topcard = 31;
    if (!OnlineGame) ki::KeepGameLevel(*this);
    for (int k = 0; k < 4; ++k) {
        // All four records are made even for seats nobody takes, so code that indexes Player finds
        // an object. Online the stored offline count still hands out lives here, but SeatLives
        // reads a record only where the seat is marked as a computer.
        Player[static_cast<std::size_t>(k)] = std::make_unique<PlayerKI>(MainStapelforKI);
        if (k < countofPlayer) Player[static_cast<std::size_t>(k)]->Lives = 3;
    }
    auto showBox = [this](int k) {
        SetScale(PlayerBox[static_cast<std::size_t>(k)], 0.4f);
        if (auto* b = PlayerBoxBackground[static_cast<std::size_t>(k)]) b->set_active(true);
    };
    if (OnlineGame) {
        const int humans = PlayerInTheOnlineGame;
        // Computers fill the seats behind the humans: 2 humans leave seats 3 and 4 to them, 3
        // humans only seat 4. The game then has 4 players in either case.
        if (settings::read(Store(), settings::keys::FILLwithKI) == "1") {
            PlayerLived = 4;
            if (humans == 2) {
                Player3isKI = Player4isKI = true;
                Player[2]->Lives = 3;
                Player[3]->Lives = 3;
            } else if (humans == 3) {
                Player4isKI = true;
                Player[3]->Lives = 3;
            }
            for (int k = humans; k <= 3; ++k)
                Player[static_cast<std::size_t>(k)]->Playernumber = k + 1;
            for (int k = 0; k < 4; ++k)
                showBox(k);
        } else {
            for (int k = 0; k < humans && k < 4; ++k)
                showBox(k);
            // Seats nobody sits in show no hearts.
            for (int k = std::max(humans, 0); k < 4; ++k)
                for (int i = 0; i < 3; ++i)
                    if (auto* h = Hearts[static_cast<std::size_t>(3 * k + 3 + i)])
                        h->set_active(false);
        }
    } else {
        for (int k = 0; k < countofPlayer; ++k) {
            Player[static_cast<std::size_t>(k)]->Playernumber = k + 1;
            showBox(k);
        }
        // Seats without a player show no hearts, as after a resume.
        for (int k = countofPlayer; k < 4; ++k)
            for (int i = 0; i < 3; ++i)
                if (auto* h = Hearts[static_cast<std::size_t>(3 * k + 3 + i)]) h->set_active(false);
    }
    Round = 0;
    Cards = &Cards2;
    // Offline the round begins at once. Online a peer that is not the master only reports itself
    // ready, and the master starts no round from here.
    if (!OnlineGame) {
        Newround();
    } else if (!IsMasterClient && Net) {
        Net->Rpc("NextPlayerReady", RpcTarget::OthersBuffered, {});
    }
}

// Runs on every peer, but only the dealing one mixes and deals; the others end with empty hands.
// The master role is read again first, because the choice of dealer below depends on it.
void main::Newround() {
    // The master may have changed while the round-end panel showed.
    if (OnlineGame && Net) {
        const bool master = Net->IsMaster();
        if (master && !IsMasterClient) Log().info("this peer deals as the room's new master");
        IsMasterClient = master;
    }
    ResetLocalTurn();
    // Left set from the last round, this flag would make the master's NextPlayer return at once,
    // and the turn would never move on.
    handOverPending_ = false;
    roundOver_ = false;
    ++turnSerial_;
    // Every peer knows the first round has begun: one that becomes the master later must go on
    // with the game, not start it again.
    if (OnlineGame) onlinestart = true;
    // Everybody else left while the last round's end was showing: that ends the game now.
    if (OnlineGame && PlayerLived == 1 && !GameEnd) {
        EndGameLeftAlone();
        return;
    }
    if (Stapel) Stapel->transform().set_position({-7.33f, 1.0f, 0.61f});
    NewMidCardMixed = false;
    OnlinePlayer1Cards = OnlinePlayer2Cards = OnlinePlayer3Cards =
        OnlinePlayer4Cards = {-1, -1, -1};
    newMidcardAnim = 0;
    GameHasStarted = false;
    UsedCardMixlist.clear();
    lastMove_.fill({});
    SetText(PlayerTurnsText, "");
    playerturnnumber = -1;
    for (auto* c : Cards2) {
        if (!c) continue;
        c->transform().set_position(kDeckPlace);
        c->transform().set_local_rotation(kZeroRotation);
        c->transform().set_local_scale({40, 40, 40});
    }
    ClearComputerHands();
    const bool deals = !OnlineGame || IsMasterClient;
    if (deals) Mix();
    TappedPlayer = -1;
    Topcard = 31;
    // TimerToNextPlayer takes a row of passes as complete at PlayerLived - 1. Counting from -1,
    // four players need four passes: 0, 1, 2, 3.
    Playerinrowhaswipe = -1;
    midCard1 = midCard2 = midCard3 = -1;
    Round = 0;
    playerturnnumber = -1;
    if (deals) StarTimerToStart();
}

// All three slots: a seat the deal passes over (it is out) must not keep last round's cards,
// which other seats and the middle hold now.
void main::ClearComputerHands() {
    for (auto& p : Player)
        if (p) p->Card1 = p->Card2 = p->Card3 = -1;
}

void main::StarTimerToStart() {
    Scene().start(TimerToStart(), "TimerToStart");
}

// The waits of the three chained tasks add up to 400 ms online (200 + 100 + 100), and to 100 ms
// offline, where only Austeilen waits.
engine::Task main::TimerToStart() {
    if (OnlineGame) co_await engine::wait_ms(200);
    Scene().start(StartAusteilen(), "StartAusteilen");
}

engine::Task main::StartAusteilen() {
    if (OnlineGame) co_await engine::wait_ms(100);
    Scene().start(Austeilen(), "Austeilen");
}

// After its one wait it assigns all cards in a single run, so hands and middle are complete in the
// data while the animations are still to play.
engine::Task main::Austeilen() {
    co_await engine::wait_ms(100);
    ClearComputerHands();
    OnlinePlayer1Cards = OnlinePlayer2Cards = OnlinePlayer3Cards =
        OnlinePlayer4Cards = {-1, -1, -1};

    for (int m = 0; m < 32; ++m) {
        engine::GameObject* c = card(m);
        if (!c) {
            Log().warning("Austeilen: no card object at deck position {}", m);
            continue;
        }
        // The stack is spread along z: position 0 lies at 0 and position 31, dealt first, at
        // -1.55.
        c->transform().set_position({-7.33f, 1.0f, -0.05f * static_cast<float>(m)});
    }

    // Three passes; pass p fills hand position s = 3 - p at every seat, then one middle place.
    struct Deal {
        int seat;
        bool toHand;
        int handPos;
        int midPos;
    };
    // The order is laid down first, so that one loop can walk Topcard and the time together. With
    // two opponents still in, the first pass gives card 31 to seat 1, 30 to seat 2, 29 to the
    // human and 28 to the middle. A seat with lives -1 gets no entry and uses up no card.
    std::vector<Deal> deals;
    for (int p = 1; p <= 3; ++p) {
        const int s = 3 - p;
        if (!OnlineGame) {
            for (int seat = 1; seat <= 4; ++seat) {
                if (seat > countofPlayer) continue;
                if (Player[static_cast<std::size_t>(seat - 1)]->Lives == -1) continue;
                deals.push_back({seat, true, s, -1});
            }
            deals.push_back({0, true, s, -1});
        } else {
            for (int seat = 1; seat <= 4; ++seat)
                if (SeatLives(seat) != -1) deals.push_back({seat, true, s, -1});
        }
        deals.push_back({-1, false, -1, s});
    }

    float t = 0;
    // At speed 0.5 the cards are 0.18 apart. Three opponents who are all in make 15 deals, so the
    // last starts at 2.52 and Topcard ends at 16.
    const float step = AnimSpeed * 0.36f;
    for (std::size_t i = 0; i < deals.size(); ++i) {
        const Deal& d = deals[i];
        const int dealt = Topcard;
        // Computer slots fill the other way round from the human's: pass 1 has handPos 2, which is
        // the human's Card3 but a computer's Card1. The animation gets handPos for both.
        const int p = 3 - d.handPos; // pass number, for the computer slots Card1..Card3
        if (!d.toHand) {
            int* mids[3] = {&midCard1, &midCard2, &midCard3};
            *mids[d.midPos] = dealt;
            PlayAnim(-1, false, dealt, d.midPos, -1, fmt::format("{}", t), false);
        } else if (d.seat == 0) {
            int* slots[3] = {&playerControll::Card1, &playerControll::Card2,
                             &playerControll::Card3};
            *slots[d.handPos] = dealt;
            PlayAnim(0, true, dealt, -1, d.handPos, fmt::format("{}", t), false);
        } else {
            // A computer's cards go only into its record. Its online hand stays at -1, otherwise
            // CardsConsistent would count each card twice.
            const bool computer =
                !OnlineGame || (d.seat == 3 && Player3isKI) || (d.seat == 4 && Player4isKI);
            if (computer) {
                PlayerKI& k = *Player[static_cast<std::size_t>(d.seat - 1)];
                int* slots[3] = {&k.Card1, &k.Card2, &k.Card3};
                *slots[p - 1] = dealt;
            } else {
                OnlineCards(d.seat)[static_cast<std::size_t>(d.handPos)] = dealt;
            }
            PlayAnim(d.seat, true, dealt, -1, d.handPos, fmt::format("{}", t), false);
        }
        --Topcard;
        if (i + 1 < deals.size()) t += step;
    }

    if (OnlineGame && Net) {
        // The opening waits for every peer's word that it holds this deal.
        readyPlayers_.clear();
        // Sent after the list is cleared, so that a peer's answer to this deal cannot be wiped
        // along with the old ones.
        Net->SyncAllCardsData(*this);
        // The master's own hand was dealt into its seat's online cards, and is copied before
        // SetPoints so that the points are those of the new hand.
        const auto& own = OnlineCards(playerControll::Playernumber);
        playerControll::Card1 = own[0];
        playerControll::Card2 = own[1];
        playerControll::Card3 = own[2];
        playerControll::SetPoints();
        // StartFresh fills seat 4 whenever it fills any, so this flag alone tells that computers
        // play.
        if (Player4isKI) SyncData();
    }
    Log().info("MidCard1:{}", midCard1);
}

// Hearts holds three entries per seat, seat 0 first, so seat 2 has 6 to 8. Seat 0 is turned away,
// which leaves the offline human's hearts alone.
void main::HideHearts() {
    const int p = Net ? Net->LocalSeat() : playerControll::Playernumber;
    if (p < 1 || p > 4) return;
    for (int i = 0; i < 3; ++i)
        SetScale(Hearts[static_cast<std::size_t>(3 * p + i)], 0);
}
