/*
 * Turns the table into the Observation a seat decides from, and feeds the table's public record of
 * the deal. NoteTurnStart and NoteMiddleCleared update SeenCards during play; Observe copies that
 * record, corrected by the cards it sees now. KeepGameLevel copies the chosen level to the key
 * that TableLevel reads offline.
 */
#include "players/levels/observe.hpp"

#include "players/PlayerKI.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"

namespace ki {

namespace {

// What a card lying face up shows.
int Shown(const main& t, int index) {
    if (index < 0 || index > 31) return kNoCard;
    const auto u = static_cast<std::size_t>(index);
    return CardOf(t.CardColor[u], t.CardTyp[u]);
}

Hand ShownMiddle(const main& t) {
    return {Shown(t, t.midCard1), Shown(t, t.midCard2), Shown(t, t.midCard3)};
}

} // namespace

Observation Observe(const main& t, const PlayerKI& p) {
    return Observe(t, p.Playernumber, {p.Card1, p.Card2, p.Card3});
}

Observation Observe(const main& t, int seat, const std::array<int, 3>& hand) {
    namespace keys = settings::keys;
    const auto& store = t.Store();
    Observation o;
    o.hand = {Shown(t, hand[0]), Shown(t, hand[1]), Shown(t, hand[2])};
    o.first_turn = !t.GameHasStarted;
    if (!o.first_turn) o.mid = ShownMiddle(t);
    o.me = seat;
    for (int s = 0; s < kSeats; ++s)
        o.lives[static_cast<std::size_t>(s)] = t.SeatLives(s);
    o.knocker = t.TappedPlayer;
    o.passes = t.Playerinrowhaswipe;
    o.lived = t.PlayerLived;
    o.round = t.Round;
    o.online = t.OnlineGame;
    // Online this rule and the next hold whatever the store says.
    o.fire = t.OnlineGame || settings::is_on(store, keys::FEUER);
    o.new_middles = t.OnlineGame || settings::is_on(store, keys::SCHIEBEN);
    o.lowest_above_20 = t.OnlineGame ? settings::is_on(store, keys::MultiplayerPlayerGameEnd)
                                     : settings::is_on(store, keys::SpezialPlayerLost);
    // What lies in this hand or in the middle now is nowhere else, whatever the record says (a peer
    // that became the master lately kept it only in part).
    const CardSet here = SetOf(o.hand) | SetOf(o.mid);
    o.held = t.SeenCards.held;
    for (auto& h : o.held)
        h &= ~here;
    // What the mask left here is no longer in the own hand; kept, it would drop out of Unseen().
    if (o.me >= 0 && o.me < kSeats) o.held[static_cast<std::size_t>(o.me)] = 0;
    o.gone = t.SeenCards.gone & ~here;
    o.last = t.SeenCards.last;
    o.earlier = t.SeenCards.earlier;
    // Seat 0 is never marked; online only seats 3 and 4 can be.
    for (int s = 1; s < kSeats; ++s)
        o.computer[static_cast<std::size_t>(s)] =
            !t.OnlineGame || (s == 3 && t.Player3isKI) || (s == 4 && t.Player4isKI);
    // Topcard is an index: 0 means one card left, -1 none.
    o.deck_left = t.Topcard + 1;
    o.reshuffled = t.NewMidCardMixed;
    return o;
}

Level TableLevel(const main& t) {
    const auto& store = t.Store();
    return LevelFromStored(settings::read(store, t.OnlineGame ? settings::keys::KILevel
                                                              : settings::keys::KIGameLevel));
}

// A stored 7 is written as 1, Normal.
void KeepGameLevel(main& t) {
    auto& store = t.Store();
    const Level l = LevelFromStored(settings::read(store, settings::keys::KILevel));
    settings::write(store, settings::keys::KIGameLevel, static_cast<int>(l));
}

// Call before the seat acts: cards gone from the middle since the last call are credited to the
// previous seat.
void NoteTurnStart(main& t) {
    t.SeenCards.TurnStarts(t.playerturnnumber, ShownMiddle(t), !t.GameHasStarted,
                           {t.TappedPlayer, t.Playerinrowhaswipe, t.PlayerLived, t.Round});
}

// Call while the old middle still lies there, as its cards are read here.
void NoteMiddleCleared(main& t) {
    t.SeenCards.MiddleCleared(ShownMiddle(t));
}

} // namespace ki
