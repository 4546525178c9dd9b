// A computer seat's turn: the reset, the first-turn rule, the card moves that follow the decision
// and the delayed hand-over after a knock or a pass.
#include "players/PlayerKI.hpp"

#include "players/levels/observe.hpp"
#include "table/main.hpp"

PlayerKI::PlayerKI(main* table)
    : mainstapel(table), Level(table ? ki::TableLevel(*table) : ki::kDefaultLevel) {}

float PlayerKI::GetPoints() const {
    // A seat without a hand (not dealt yet, or out of the game) is worth nothing.
    if (Card1 == -1) return 0.0f;
    return mainstapel->HandValue(Card1, Card2, Card3);
}

void PlayerKI::DoSomething() {
    if (mainstapel && mainstapel->Observer)
        mainstapel->Observer->OnComputerTurn(*mainstapel, Playernumber);
    hasExchangeAllCards = false;
    assinthemid = false;
    ExchangeAllTask = 0;
    cardtoscwisch = -1;
    Mycardtoscwisch = -1;
    Double_Typ = -1;
    Double_color = -1;
    hasDosomething = false;
    Tasknumber = 0;

    if (Level != ki::Level::Normal) {
        PlayLevel();
        return;
    }
    if (mainstapel->GameHasStarted) {
        Checkdeck();
        return;
    }
    // First turn of the round: a weak hand takes the other stack, anything else keeps it.
    if (GetPoints() < 16) {
        mainstapel->GameHasStarted = true;
        if (mainstapel->OnlineGame) mainstapel->RPCGameHassarted();
        ExchangeAll();
    } else {
        hasExchangeAllCards = true;
        Tasknumber = 1;
        schieben();
    }
}

void PlayerKI::do_Next_Task() {
    main& t = *mainstapel;
    if (Tasknumber == 0) return;
    if (Tasknumber == 1) {
        if (t.midCard1 == Mycardtoscwisch)
            midcardpos = 0;
        else if (t.midCard2 == Mycardtoscwisch)
            midcardpos = 1;
        else if (t.midCard3 == Mycardtoscwisch)
            midcardpos = 2;

        if (hasExchangeAllCards) {
            // The three incoming moves end one by one; the outgoing ones start after the third.
            ExchangeAllTask += 1;
            if (ExchangeAllTask != 3) return;
            Tasknumber = 2;
            t.PlayAnim(Playernumber, false, t.midCard1, 0, -1, "0", false);
            t.PlayAnim(Playernumber, false, t.midCard2, 1, -1, "0", false);
            t.PlayAnim(Playernumber, false, t.midCard3, 2, -1, "0", false);
        } else {
            Tasknumber = 2;
            t.PlayAnim(Playernumber, false, Mycardtoscwisch, midcardpos, -1, "0", false);
        }
        return;
    }
    Tasknumber = 0;
    // A first-turn pass is handed on by its timer.
    if (!t.GameHasStarted) return;
    if (GetPoints() >= 31) {
        t.EndRound(false);
        return;
    }
    t.Playerinrowhaswipe = -1;
    t.NextPlayer(false);
}

void PlayerKI::StarTimerToDelete(int time, engine::GameObject* anim, bool knock) {
    mainstapel->Scene().start(TimerToDelete(time, anim, knock), "PlayerKI TimerToDelete");
}

engine::Task PlayerKI::TimerToDelete(int time, engine::GameObject* /*anim*/, bool knock) {
    main* table = mainstapel;
    co_await engine::wait_ms(time);
    // The table may have replaced its computer records meanwhile (a new game); then this one is
    // gone.
    bool stillSeated = false;
    for (const auto& p : table->Player)
        stillSeated = stillSeated || p.get() == this;
    if (!stillSeated) co_return;

    if (knock && table->TappedPlayer == -1) {
        table->TappedPlayer = Playernumber;
        table->Playerinrowhaswipe = -1;
    } else if (table->GameHasStarted) {
        // A pass, or a knock that came after somebody else's.
        table->Playerinrowhaswipe += 1;
    }
    table->NextPlayer(false);
}
