// The local human player's turn: the action panel, the card choices, exchange all, pass, knock,
// and the continuation after each finished card move.
#include "players/playerControll.hpp"

#include "players/seat_colors.hpp"

#include "settings/keys.hpp"
#include "table/main.hpp"

#include <exception>

// Holds the local player's turn as one static set that the button handlers, the delayed hand-over
// and DoNext all share. YourTurn prepares it, a choice of cards or a button changes it, and DoNext
// carries an exchange on each time a card move finishes. Tasknumber is the step: 0 while choosing,
// 1 while middle cards come to the hand, 2 while given cards go to the middle, 3 when done. Being
// thread_local, these values exist once per thread, so code on another thread would find only the
// initial ones.
constinit thread_local int playerControll::Card1 = 0;
constinit thread_local int playerControll::Card2 = 0;
constinit thread_local int playerControll::Card3 = 0;
constinit thread_local int playerControll::Tasknumber = 0;
constinit thread_local int playerControll::mycardnumber = 0;
// Both selections hold card numbers, not slots, and -1 means nothing chosen, since 0 is a real
// card. The own slot is kept apart in mycardnumber.
constinit thread_local int playerControll::Mydcard_Select = -1;
constinit thread_local int playerControll::Midcard_Select = -1;
constinit thread_local int playerControll::ExchangeAllTask = 0;
constinit thread_local bool playerControll::hasExchangeAllCards = false;
constinit thread_local int playerControll::Lives = 3;
constinit thread_local int playerControll::Playernumber = 0;
constinit thread_local main* playerControll::MainStapelStatic = nullptr;
constinit thread_local engine::GameObject* playerControll::Control = nullptr;
constinit thread_local engine::Text* playerControll::SchiebenBText = nullptr;
constinit thread_local engine::Text* playerControll::AlleTauschenBText = nullptr;
constinit thread_local std::array<engine::GameObject*, 7> playerControll::ButtonToDisable{};
constinit thread_local engine::Text* playerControll::InfoText = nullptr;
constinit thread_local engine::Image* playerControll::MyCard1_ = nullptr;
constinit thread_local engine::Image* playerControll::MyCard2_ = nullptr;
constinit thread_local engine::Image* playerControll::MyCard3_ = nullptr;
constinit thread_local engine::Image* playerControll::MidCard1_ = nullptr;
constinit thread_local engine::Image* playerControll::MidCard2_ = nullptr;
constinit thread_local engine::Image* playerControll::MidCard3_ = nullptr;
constinit thread_local bool playerControll::Timerstart = false;
constinit thread_local std::int64_t playerControll::TimerstartTime = 0;
constinit thread_local engine::Text* playerControll::AutomaticWipe = nullptr;
constinit thread_local engine::GameObject* playerControll::StaticEmoteButton = nullptr;
constinit thread_local engine::GameObject* playerControll::staticEmoteMenue = nullptr;
constinit thread_local playerControll* playerControll::Instance = nullptr;

namespace {

constexpr float kPanelShown = 1.015228f;
constexpr engine::Color kHidden{1, 1, 1, 0};
constexpr engine::Color kChosen{1, 1, 1, 0.5f};

// Hides by scaling to zero instead of deactivating the object, so the active states YourTurn gives
// the single buttons are left as they are.
void ShowPanel(bool on) {
    const float s = on ? kPanelShown : 0.0f;
    if (playerControll::Control) playerControll::Control->transform().set_local_scale({s, s, s});
    // The exchange hint belongs to the player's own turn: it goes with the panel. Whether a
    // turn shows it at all is the turn start's decision.
    if (!on && playerControll::InfoText)
        playerControll::InfoText->object().transform().set_local_scale({0, 0, 0});
}

void SetText(engine::Text* t, const std::string& s) {
    if (t) t->text = s;
}

void SetColor(engine::Image* im, engine::Color c) {
    if (im) im->color = c;
}

void PlayDefaultClip(engine::GameObject* o) {
    if (!o) return;
    if (auto* a = o->get<engine::Animation>()) a->play();
}

// Returns a reference so that RunExchange can write the new card straight into the hand. A slot
// other than 1 or 2 means the first card.
int& OwnSlot(int k) {
    switch (k) {
    case 2:
        return playerControll::Card3;
    case 1:
        return playerControll::Card2;
    default:
        return playerControll::Card1;
    }
}

// The middle slot, first to last, that holds `card` takes `replacement`.
void ReplaceInMiddle(main& t, int card, int replacement) {
    // The else branches stop at the first match, so one slot at most changes; a card that is not
    // in the middle leaves all three as they were.
    if (t.midCard1 == card)
        t.midCard1 = replacement;
    else if (t.midCard2 == card)
        t.midCard2 = replacement;
    else if (t.midCard3 == card)
        t.midCard3 = replacement;
}

// Language 1 takes the second text; every other number falls back to the first.
const std::string& Tr(const main& t, const texts::Text& text) {
    return text[static_cast<std::size_t>(t.LanguageNumber == 1 ? 1 : 0)];
}

} // namespace

// Must repeat the initial values given at the definitions: a new static has to be added here too,
// or it would carry over from one game to the next. Only the calling thread's copies are reset.
void playerControll::ResetStatics() {
    Card1 = Card2 = Card3 = 0;
    Tasknumber = 0;
    mycardnumber = 0;
    Mydcard_Select = -1;
    Midcard_Select = -1;
    ExchangeAllTask = 0;
    hasExchangeAllCards = false;
    Lives = 3;
    Playernumber = 0;
    MainStapelStatic = nullptr;
    Control = nullptr;
    SchiebenBText = nullptr;
    AlleTauschenBText = nullptr;
    ButtonToDisable.fill(nullptr);
    InfoText = nullptr;
    MyCard1_ = MyCard2_ = MyCard3_ = nullptr;
    MidCard1_ = MidCard2_ = MidCard3_ = nullptr;
    Timerstart = false;
    TimerstartTime = 0;
    AutomaticWipe = nullptr;
    StaticEmoteButton = nullptr;
    staticEmoteMenue = nullptr;
    Instance = nullptr;
}

float playerControll::GetPoints() {
    // Anything that cannot be evaluated is -1, which is below 31 and never ends a round.
    try {
        if (!MainStapelStatic) return -1.0f;
        // Cards are numbered 0 to 31, so the -1 that marks a missing card stops here before
        // HandValue is asked.
        for (int c : {Card1, Card2, Card3})
            if (c < 0 || c > 31) return -1.0f;
        return MainStapelStatic->HandValue(Card1, Card2, Card3);
    } catch (...) {
        return -1.0f;
    }
}

void playerControll::SetPoints() {
    if (MainStapelStatic && MainStapelStatic->Net) MainStapelStatic->Net->SetPoints(GetPoints());
}

// Finds the hand slot of the card taken from the middle. It works only after RunExchange has
// written that card into the hand; before that the result is -1.
int playerControll::mycardpos() {
    if (Card1 == Midcard_Select) return 0;
    if (Card2 == Midcard_Select) return 1;
    if (Card3 == Midcard_Select) return 2;
    return -1;
}

// Starts a turn from a clean state. The online hand has to be loaded before GetPoints judges it,
// and the selections and step counters are cleared whether or not the round ends here.
void playerControll::YourTurn() {
    main& t = *MainStapelStatic;
    SetText(AutomaticWipe, "");
    if (t.OnlineGame) {
        // Only seats 1 to 4 have an online hand to fetch; with another number the cards already
        // held stay.
        if (Playernumber >= 1 && Playernumber <= 4) {
            const auto& own = t.OnlineCards(Playernumber);
            Card1 = own[0];
            Card2 = own[1];
            Card3 = own[2];
        }
        // Despite its name this is the moment the time runs out, now plus kAutomaticPassMs.
        // Schieben and Klopfen switch it off through Timerstart.
        TimerstartTime = t.Engine().now() + kAutomaticPassMs;
        Timerstart = true;
    }
    if (t.GameHasStarted) {
        SetText(SchiebenBText, Tr(t, t.Texts->Pass));
        SetText(AlleTauschenBText, Tr(t, t.Texts->Exchange));
        auto& store = t.Store();
        // The hint is shown once per installation, and only to a player still new to the game.
        const bool hint = settings::read(store, settings::keys::FirstTime) == "0" &&
                          settings::read(store, settings::keys::Games) < 3;
        if (hint) settings::write(store, settings::keys::FirstTime, "1");
        if (InfoText) {
            const float s = hint ? 1.0f : 0.0f;
            InfoText->object().transform().set_local_scale({s, s, s});
        }
        for (auto* b : ButtonToDisable)
            if (b) b->set_active(true);
        // Comes after the loop that switches everything on, because the first button must stay
        // hidden once somebody has knocked: TappedPlayer is then a seat instead of -1.
        if (ButtonToDisable[0]) ButtonToDisable[0]->set_active(t.TappedPlayer == -1);
    } else {
        // The round's first turn: keep these cards or take the other stack, nothing else.
        for (auto* b : ButtonToDisable)
            if (b) b->set_active(false);
        SetText(SchiebenBText, Tr(t, t.Texts->ThisCards));
        SetText(AlleTauschenBText, Tr(t, t.Texts->TheOtherStack));
    }
    ExchangeAllTask = 0;
    for (auto* im : {MyCard1_, MyCard2_, MyCard3_, MidCard1_, MidCard2_, MidCard3_})
        SetColor(im, kHidden);
    hasExchangeAllCards = false;
    // A hand worth 31 ends the round at once, without a click, and this holds in the first turn as
    // well.
    if (GetPoints() >= 31) {
        ShowPanel(false);
        t.EndroundToAll();
    } else {
        ShowPanel(true);
    }
    Tasknumber = 0;
    // A selection left from the last turn would make the first click on the other side start an
    // exchange at once.
    Midcard_Select = -1;
    Mydcard_Select = -1;
}

// Runs when both sides are chosen. The cards change owner at once and the moves on screen follow.
// With hand 5, 9, 12 and middle 20, 21, 22, choosing 9 and 22 gives hand 5, 22, 12 and middle 20,
// 21, 9. Card 22 moves to hand slot 1 first; DoNext then sends 9 to middle slot 2.
void playerControll::RunExchange() {
    main& t = *MainStapelStatic;
    ShowPanel(false);
    Tasknumber = 1;
    OwnSlot(mycardnumber) = Midcard_Select;
    ReplaceInMiddle(t, Midcard_Select, Mydcard_Select);
    // mycardpos looks for the taken card in the hand, so this call must follow the write to
    // OwnSlot.
    t.PlayAnim(Playernumber, true, Midcard_Select, -1, mycardpos(), "0", false);
}

// Own and middle card may be chosen in either order; the second choice starts the exchange. Until
// then another click on the same side just replaces the earlier choice.
void playerControll::OwnCardClick(int slot) {
    mycardnumber = slot;
    Mydcard_Select = OwnSlot(slot);
    if (Midcard_Select != -1) RunExchange();
    SetColor(MyCard1_, slot == 0 ? kChosen : kHidden);
    SetColor(MyCard2_, slot == 1 ? kChosen : kHidden);
    SetColor(MyCard3_, slot == 2 ? kChosen : kHidden);
}

void playerControll::MidCardClick(int slot) {
    const main& t = *MainStapelStatic;
    // Reads the card number now, before RunExchange puts the given card into that middle slot.
    Midcard_Select = slot == 0 ? t.midCard1 : slot == 1 ? t.midCard2 : t.midCard3;
    if (Mydcard_Select != -1) RunExchange();
    SetColor(MidCard1_, slot == 0 ? kChosen : kHidden);
    SetColor(MidCard2_, slot == 1 ? kChosen : kHidden);
    SetColor(MidCard3_, slot == 2 ? kChosen : kHidden);
}

void playerControll::Mycard1_Click() {
    OwnCardClick(0);
}
void playerControll::Mycard2_Click() {
    OwnCardClick(1);
}
void playerControll::Mycard3_Click() {
    OwnCardClick(2);
}
void playerControll::MidCard1_Click() {
    MidCardClick(0);
}
void playerControll::MidCard2_Click() {
    MidCardClick(1);
}
void playerControll::MidCard3_Click() {
    MidCardClick(2);
}

// Swaps the whole hand with the middle in two waves: three middle cards come to the hand, and when
// DoNext has counted all three, the old hand goes out. A resulting 31 is noticed in DoNext, not
// here.
void playerControll::AlleTauschen() {
    main& t = *MainStapelStatic;
    // Taking the other stack in the first turn starts the round.
    t.GameHasStarted = true;
    if (t.OnlineGame) t.RPCGameHassarted();
    ShowPanel(false);
    Tasknumber = 1;
    const int a = Card1, b = Card2, c = Card3;
    // These calls name the middle cards as they lay, so they must come before the swap below.
    // Afterwards the middle holds the old hand, which is what DoNext sends out in the second wave.
    t.PlayAnim(Playernumber, true, t.midCard1, -1, 0, "0", false);
    t.PlayAnim(Playernumber, true, t.midCard2, -1, 1, "0", false);
    t.PlayAnim(Playernumber, true, t.midCard3, -1, 2, "0", false);
    hasExchangeAllCards = true;
    Card1 = t.midCard1;
    Card2 = t.midCard2;
    Card3 = t.midCard3;
    t.midCard1 = a;
    t.midCard2 = b;
    t.midCard3 = c;
    if (t.OnlineGame) {
        t.SyncData();
        // The hand goes with the middle at once: should this player leave before his turn is
        // over, every table puts away the cards he really holds.
        t.setCradsdata();
    }
}

// Passing shows the clip here and at the other tables, while the turn itself is handed on by the
// timer two seconds later.
void playerControll::Schieben() {
    main& t = *MainStapelStatic;
    if (t.Pfeil)
        if (auto* im = t.Pfeil->get<engine::Image>()) im->color = engine::Color::black();
    Timerstart = false;
    SetText(AutomaticWipe, "");
    ShowPanel(false);
    PlayDefaultClip(t.Push);
    showWipeRPC();
    StarTimerToDelete(2000, t.Push, false);
    // No card changes owner here. Starting the count at 2 lets the direct DoNext call raise it to
    // 3, so the three middle moves begin without waiting for any cards to reach the hand.
    if (!t.GameHasStarted) {
        // Keeping these cards in the first turn turns the middle face up in its places.
        ExchangeAllTask = 2;
        Tasknumber = 1;
        hasExchangeAllCards = true;
        DoNext();
    }
}

// Only shows the knock. TappedPlayer is set when the timer ends, and Tasknumber is left alone
// because no card moves.
void playerControll::Klopfen() {
    main& t = *MainStapelStatic;
    if (t.KnockAnimText) t.KnockAnimText->color = engine::Color::black();
    Timerstart = false;
    if (settings::is_on(t.Store(), settings::keys::SOUND))
        t.Engine().audio().play(t.knock, {0, 0, 0});
    ShowKnockRPC();
    ShowPanel(false);
    PlayDefaultClip(t.Tapped);
    StarTimerToDelete(2000, t.Tapped, true);
}

void playerControll::StarTimerToDelete(int time, GameObject* anim, bool knock) {
    MainStapelStatic->Scene().start(TimerToDelete(time, anim, knock),
                                    "playerControll TimerToDelete");
}

// Deletes nothing: after the wait it records the knock or pass and hands the turn on. Online,
// SetPoints and Setvariablen run before NextPlayer, when TappedPlayer and the pass counter already
// have their new values.
engine::Task playerControll::TimerToDelete(int time, GameObject* /*anim*/, bool knock) {
    co_await engine::wait_ms(time);
    main& t = *MainStapelStatic;
    if (knock) {
        t.TappedPlayer = Playernumber;
        // A knock breaks the row of passes, just as an exchange does in DoNext.
        t.Playerinrowhaswipe = -1;
        if (t.OnlineGame) {
            SetPoints();
            t.Setvariablen();
        }
        t.NextPlayer(false);
        ShowPanel(false);
    } else {
        // The counter starts at -1, so it is one less than the passes in a row: three passes give
        // 0, 1, 2. A pass before the round has started is not counted.
        if (t.GameHasStarted) t.Playerinrowhaswipe += 1;
        if (t.OnlineGame) {
            t.RPCGameHassarted();
            SetPoints();
            t.Setvariablen();
        }
        t.NextPlayer(false);
    }
}

// Called after each finished card move and moves the turn one step on. A single exchange needs two
// calls, one for the card taken and one for the card given; the second settles the turn.
void playerControll::DoNext() {
    if (!MainStapelStatic) return;
    main& t = *MainStapelStatic;
    try {
        // Between rounds there is no middle and nothing to continue.
        if (t.midCard1 == -1) return;
        // The middle slot the given card flies to. RunExchange has already put the card there, so
        // its number is enough to find it. Exchanging all does not use this.
        int pos = -1;
        if (t.midCard3 == Mydcard_Select)
            pos = 2;
        else if (t.midCard2 == Mydcard_Select)
            pos = 1;
        else if (t.midCard1 == Mydcard_Select)
            pos = 0;
        // Step 3 makes the hand-over happen once: when three cards go to the middle, the first to
        // arrive ends the turn and the other two calls stop here.
        if (Tasknumber == 0 || Tasknumber == 3) return;
        if (Tasknumber == 1) {
            if (!hasExchangeAllCards) {
                Tasknumber = 2;
                t.PlayAnim(Playernumber, false, Mydcard_Select, pos, -1, "0", false);
            } else {
                ExchangeAllTask += 1;
                // All three cards must have reached the hand before the old ones leave it, so the
                // first two calls only count.
                if (ExchangeAllTask != 3) return;
                hasExchangeAllCards = false;
                Tasknumber = 2;
                t.PlayAnim(Playernumber, false, t.midCard1, 0, -1, "0", false);
                t.PlayAnim(Playernumber, false, t.midCard2, 1, -1, "0", false);
                t.PlayAnim(Playernumber, false, t.midCard3, 2, -1, "0", false);
            }
            return;
        }
        Tasknumber = 3;
        // Judged only after the given card has reached the middle, so the exchange is seen in full
        // before the round ends.
        if (GetPoints() >= 31) {
            if (t.OnlineGame) {
                SetPoints();
                t.setCradsdata();
                t.Setvariablen();
                t.EndroundToAll();
            } else {
                t.EndRound(false);
            }
        } else if (t.GameHasStarted) {
            // Exchanging breaks the row of passes. The counter is reset before Setvariablen so
            // that the new value is in place when it runs.
            t.Playerinrowhaswipe = -1;
            if (t.OnlineGame) {
                SetPoints();
                t.setCradsdata();
                t.Setvariablen();
            }
            t.NextPlayer(false);
        }
        // A first-turn pass: its timer hands the turn on.
    } catch (const std::exception& e) {
        // Logged and then thrown on, so the caller still learns of the failure; steps already
        // taken, such as a changed Tasknumber, are not undone.
        t.Log().error("DoNext: {}", e.what());
        throw;
    }
}

// Goes to the others only, because Klopfen already plays the sound and the clip at this table.
// Offline it does nothing.
void playerControll::ShowKnockRPC() {
    main* t = MainStapelStatic;
    if (!t || !t->OnlineGame || !t->Net) return;
    t->Net->PlayerRpc("ShowKnock", RpcTarget::Others, {});
}

// Also colours the arrow at this table, not just the others'. Schieben paints it black first, so
// black remains offline, when the PC setting is not 1, or when the seat has no colour.
void playerControll::showWipeRPC() {
    main* t = MainStapelStatic;
    if (!t || !t->OnlineGame) return;
    engine::Color seat;
    if (settings::read(t->Store(), settings::keys::PC) == 1 && t->Pfeil &&
        SeatColor(Playernumber, seat))
        if (auto* im = t->Pfeil->get<engine::Image>()) {
            im->color = engine::Color::black();
            im->color = seat;
        }
    if (t->Net) t->Net->PlayerRpc("showWipe", RpcTarget::Others, {});
}

// Shows another player's knock and changes no game state. Playernumber is this table's own seat,
// so the colour has to come from playerturnnumber.
void playerControll::ShowKnock() {
    main& t = *MainStapelStatic;
    if (settings::is_on(t.Store(), settings::keys::SOUND))
        t.Engine().audio().play(t.knock, {0, 0, 0});
    // In the colour of the seat that knocked: it is that seat's turn.
    engine::Color seat;
    if (settings::read(t.Store(), settings::keys::PC) == 1 && t.KnockAnimText &&
        SeatColor(t.playerturnnumber, seat))
        t.KnockAnimText->color = seat;
    ShowPanel(false);
    PlayDefaultClip(t.Tapped);
}

void playerControll::showWipe() {
    PlayDefaultClip(MainStapelStatic->Push);
}
