// A computer seat's decision of a normal turn, in one synchronous pass over its three cards, the
// three middle cards and a few table counters, and the actions it can end with.
#include "players/PlayerKI.hpp"

#include "players/playerControll.hpp"
#include "players/seat_colors.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"

namespace {

void PlayDefaultClip(engine::GameObject* o) {
    if (!o) return;
    if (auto* a = o->get<engine::Animation>()) a->play();
}

std::size_t At(int card) {
    return static_cast<std::size_t>(card);
}

// Suit value of three cards: one suit sums all three, else the first pair of a suit, else -1.
int SuitValue(const main& t, int x, int y, int z) {
    const auto C = [&t](int k) { return t.CardColor[At(k)]; };
    const auto P = [&t](int k) { return t.CardPoints[At(k)]; };
    if (C(x) == C(y) && C(y) == C(z)) return P(x) + P(y) + P(z);
    if (C(x) == C(y)) return P(x) + P(y);
    if (C(x) == C(z)) return P(x) + P(z);
    if (C(y) == C(z)) return P(y) + P(z);
    return -1;
}

} // namespace

int& PlayerKI::Slot(int slot) {
    switch (slot) {
    case 0:
        return Card1;
    case 1:
        return Card2;
    default:
        return Card3;
    }
}

int PlayerKI::mypoints() const {
    return SuitValue(*mainstapel, Card1, Card2, Card3);
}

int PlayerKI::midpoints() const {
    const main& t = *mainstapel;
    return SuitValue(t, t.midCard1, t.midCard2, t.midCard3);
}

void PlayerKI::checkmidcardscolor() {
    const main& t = *mainstapel;
    const auto C = [&t](int k) { return t.CardColor[At(k)]; };
    const auto P = [&t](int k) { return t.CardPoints[At(k)]; };
    if (C(t.midCard1) == Double_color) cardtoscwisch = t.midCard1;
    if (C(t.midCard2) == Double_color && (cardtoscwisch == -1 || P(t.midCard2) > P(cardtoscwisch)))
        cardtoscwisch = t.midCard2;
    if (C(t.midCard3) == Double_color && (cardtoscwisch == -1 || P(t.midCard3) > P(cardtoscwisch)))
        cardtoscwisch = t.midCard3;
    if (cardtoscwisch != -1 && P(cardtoscwisch) == 11) assinthemid = true;
}

void PlayerKI::SingleExchange(int slot) {
    main& t = *mainstapel;
    const int X = cardtoscwisch;
    hasDosomething = true;
    Tasknumber = 1;
    Mycardtoscwisch = Slot(slot);
    t.PlayAnim(Playernumber, true, X, -1, -1, "0", false);
    Slot(slot) = X;
    if (t.midCard1 == X)
        t.midCard1 = Mycardtoscwisch;
    else if (t.midCard2 == X)
        t.midCard2 = Mycardtoscwisch;
    else if (t.midCard3 == X)
        t.midCard3 = Mycardtoscwisch;
}

void PlayerKI::swisch(int /*midcard*/, int midcardnumber) {
    if (hasDosomething) return;
    cardtoscwisch = midcardnumber;
    const auto T = [this](int k) { return mainstapel->CardTyp[At(k)]; };
    const int rank = T(midcardnumber);
    // The first own card of another rank goes; the exchange ends the search.
    for (int s = 0; s < 3; ++s)
        if (!hasDosomething && T(Slot(s)) != rank) SingleExchange(s);
}

void PlayerKI::ExchangeAll() {
    main& t = *mainstapel;
    const int a = Card1, b = Card2, c = Card3;
    Tasknumber = 1;
    hasDosomething = true;
    t.PlayAnim(Playernumber, true, t.midCard1, -1, -1, "0", false);
    t.PlayAnim(Playernumber, true, t.midCard2, -1, -1, "0", false);
    t.PlayAnim(Playernumber, true, t.midCard3, -1, -1, "0", false);
    hasExchangeAllCards = true;
    Card1 = t.midCard1;
    Card2 = t.midCard2;
    Card3 = t.midCard3;
    t.midCard1 = a;
    t.midCard2 = b;
    t.midCard3 = c;
}

void PlayerKI::Klopfen() {
    main& t = *mainstapel;
    engine::Color seat;
    // The knock text takes the seat's colour even when the knock itself does not happen.
    if (settings::read(t.Store(), settings::keys::PC) == 1 && t.KnockAnimText &&
        SeatColor(Playernumber, seat))
        t.KnockAnimText->color = seat;
    if (hasDosomething) return;
    // Only one knock per round: a later one is a pass.
    if (t.TappedPlayer != -1) {
        schieben();
        return;
    }
    if (t.OnlineGame) playerControll::ShowKnockRPC();
    if (settings::is_on(t.Store(), settings::keys::SOUND))
        t.Engine().audio().play(t.knock, {0, 0, 0});
    hasDosomething = true;
    PlayDefaultClip(t.Tapped);
    StarTimerToDelete(2000, t.Tapped, true);
}

void PlayerKI::schieben() {
    main& t = *mainstapel;
    if (hasDosomething) return;
    hasDosomething = true;
    engine::Color seat;
    if (settings::read(t.Store(), settings::keys::PC) == 1 && t.Pfeil &&
        SeatColor(Playernumber, seat))
        if (auto* im = t.Pfeil->get<engine::Image>()) im->color = seat;
    PlayDefaultClip(t.Push);
    if (t.OnlineGame) playerControll::showWipeRPC();
    StarTimerToDelete(2000, t.Push, false);
    if (!t.GameHasStarted) {
        // Keeping the own cards in the first turn: the middle is turned face up in its places.
        hasExchangeAllCards = true;
        ExchangeAllTask = 2;
        Tasknumber = 1;
        do_Next_Task();
    }
}

void PlayerKI::Checkdeck() {
    main& t = *mainstapel;
    // Every reading is of the cards as they lie at that step: an exchange moves them at once.
    const auto T = [&t](int k) { return t.CardTyp[At(k)]; };
    const auto C = [&t](int k) { return t.CardColor[At(k)]; };
    const auto P = [&t](int k) { return t.CardPoints[At(k)]; };
    const auto ownThreeOfARank = [&] { return T(Card1) == T(Card2) && T(Card2) == T(Card3); };
    const auto noActionYet = [this] { return !hasDosomething; };

    // Pairs of a rank and of a suit in the own hand.
    if (T(Card1) == T(Card2)) Double_Typ = T(Card1);
    if (T(Card2) == T(Card3)) Double_Typ = T(Card2);
    if (T(Card1) == T(Card3)) Double_Typ = T(Card1);
    if (C(Card1) == C(Card2)) Double_color = C(Card1);
    if (C(Card2) == C(Card3)) Double_color = C(Card2);
    if (C(Card1) == C(Card3)) Double_color = C(Card1);

    // 31 or more ends the round at once.
    if (GetPoints() >= 31) {
        t.EndRound(false);
        hasDosomething = true;
    }
    if (Double_color != -1) checkmidcardscolor();

    // Taking the whole middle.
    if (midpoints() >= 31 && noActionYet()) ExchangeAll();
    if (T(t.midCard1) == T(t.midCard2) && T(t.midCard1) == T(t.midCard3)) {
        if ((!ownThreeOfARank() || T(t.midCard1) > T(Card1)) && noActionYet()) ExchangeAll();
    }
    if (mypoints() < midpoints() && !ownThreeOfARank() && Double_Typ != T(t.midCard1) &&
        Double_Typ != T(t.midCard2) && Double_Typ != T(t.midCard3) && noActionYet())
        ExchangeAll();

    bool completeRank = true;
    if (ownThreeOfARank()) {
        if (noActionYet()) {
            if (t.Round <= 8)
                Klopfen();
            else
                schieben();
        }
        completeRank = false;
    }
    if (completeRank) {
        // An ace of the pair's suit in the middle completes two own cards of 10 to 31: the suit
        // step below takes it instead of a rank card.
        const auto tenPair = [&](int x, int y) { return P(x) == 10 && P(y) == 10 && C(x) == C(y); };
        const bool aceFor31 = assinthemid && (tenPair(Card1, Card2) || tenPair(Card1, Card3) ||
                                              tenPair(Card3, Card2));
        if (!aceFor31) {
            for (int pos = 0; pos < 3; ++pos) {
                const int m = pos == 0 ? t.midCard1 : pos == 1 ? t.midCard2 : t.midCard3;
                if (T(m) == Double_Typ) {
                    cardtoscwisch = m;
                    swisch(pos, m);
                }
            }
        }
    }

    // Completing a suit with the best middle card of the pair's suit.
    if (Double_color != -1 && noActionYet() && cardtoscwisch != -1) {
        const int X = cardtoscwisch;
        if (C(Card1) != Double_color) SingleExchange(0);
        if (noActionYet() && C(Card2) != Double_color) SingleExchange(1);
        if (noActionYet() && C(Card3) != Double_color) SingleExchange(2);
        if (noActionYet()) {
            // One suit in hand: the strictly lowest card goes for a better one; a tie keeps all.
            const int a = P(Card1), b = P(Card2), c = P(Card3), x = P(X);
            if (a < b && a < c && a < x)
                SingleExchange(0);
            else if (b < a && b < c && b < x)
                SingleExchange(1);
            else if (c < b && c < a && c < x)
                SingleExchange(2);
        }
    }
    if (!noActionYet()) return;

    // Knocking on one suit.
    if (C(Card1) == C(Card2) && C(Card2) == C(Card3)) {
        const int s = P(Card1) + P(Card2) + P(Card3);
        const int round = t.Round;
        if (s >= 30)
            Klopfen();
        else if (s >= 28 && round <= 1)
            Klopfen();
        else if (s >= 29 && round <= 3)
            Klopfen();
        else if (t.Playerinrowhaswipe < t.PlayerLived - 2) {
            // Somebody has exchanged lately: not yet.
        } else if (s >= 27 && round <= 4)
            Klopfen();
        else if (s >= 29 && round <= 9)
            Klopfen();
    }
    if (Double_color != -1) schieben();
    if (!noActionYet()) return;

    // Three suits in hand: build the best pair with one middle card.
    cardtoscwisch = -1;
    Mycardtoscwisch = -1;
    int best = -1;
    for (const int o : {Card1, Card2, Card3})
        for (const int m : {t.midCard1, t.midCard2, t.midCard3})
            if (C(o) == C(m) && P(o) + P(m) > best) {
                best = P(o) + P(m);
                cardtoscwisch = m;
            }
    if (best == -1) {
        if (noActionYet()) schieben();
        return;
    }
    const int X = cardtoscwisch;
    int give = -1;
    for (int s = 0; s < 3; ++s)
        if (C(Slot(s)) != C(X) && (give == -1 || P(Slot(s)) < P(Slot(give)))) give = s;
    if (give == -1) {
        schieben();
        return;
    }
    hasDosomething = true;
    Tasknumber = 1;
    Mycardtoscwisch = Slot(give);
    Slot(give) = X;
    t.PlayAnim(Playernumber, true, X, -1, -1, "0", false);
    if (t.midCard1 == X)
        t.midCard1 = Mycardtoscwisch;
    else if (t.midCard2 == X)
        t.midCard2 = Mycardtoscwisch;
    else if (t.midCard3 == X)
        t.midCard3 = Mycardtoscwisch;

    if (noActionYet()) schieben();
}
