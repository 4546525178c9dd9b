// The online table: what it sends through its network seam, the master's seats at table start,
// and what it does with the state the other peers send.
#include "table/main.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"

#include <algorithm>

namespace {
// A table without this label passes null here and is simply skipped, so callers hand over the
// result of OpponentLabel unchecked.
void SetText(engine::Text* t, const std::string& s) {
    if (t) t->text = s;
}
} // namespace

// Others leaves out the sender, whose own GameHasStarted already holds the value; the receivers
// store it through setGamehasSatrtet.
void main::RPCGameHassarted() {
    if (OnlineGame && Net) Net->Rpc("setGamehasSatrtet", RpcTarget::Others, {GameHasStarted});
}
void main::SyncData() {
    if (OnlineGame && Net) Net->SyncData(*this);
}
void main::setCradsdata() {
    if (OnlineGame && Net) Net->setCradsdata(*this);
}
void main::Setvariablen() {
    if (OnlineGame && Net) Net->Setvariablen(*this);
}

// A seat outside 1 to 3 ends at seat 4's handle, so 0 or 5 would read or overwrite that one.
// Callers keep the number within 1 to 4 themselves, as SeatPoints does before asking.
PlayerHandle& main::OnlinePlayerHandle(int seat) {
    switch (seat) {
    case 1:
        return OnlinePlayer1;
    case 2:
        return OnlinePlayer2;
    case 3:
        return OnlinePlayer3;
    default:
        return OnlinePlayer4;
    }
}
// The cast only reuses the switch above; nothing is written, and the result goes back as const.
const PlayerHandle& main::OnlinePlayerHandle(int seat) const {
    return const_cast<main*>(this)->OnlinePlayerHandle(seat);
}

int main::SeatOfPlayer(PlayerHandle player) const {
    if (player.empty()) return -1;
    for (int s = 1; s <= 4; ++s)
        if (OnlinePlayerHandle(s) == player) return s;
    return -1;
}

float main::SeatHandValue(int seat) const {
    if (seat < 1 || seat > 4) return 0;
    std::array<int, 3> hand{-1, -1, -1};
    if ((seat == 3 && Player3isKI) || (seat == 4 && Player4isKI)) {
        if (const auto& p = Player[static_cast<std::size_t>(seat - 1)])
            hand = {p->Card1, p->Card2, p->Card3};
    } else {
        hand = const_cast<main*>(this)->OnlineCards(seat);
    }
    for (int c : hand)
        if (c < 0 || c > 31) return 0;
    return HandValue(hand[0], hand[1], hand[2]);
}

void main::OnlineTableStart() {
    if (!Net) return;
    IsMasterClient = Net->IsMaster();
    if (!IsMasterClient) return;
    const auto players = Net->Players();
    std::array<std::string, 4> names;
    std::array<PlayerHandle, 4> handles{};
    for (int k = 0; k < 4; ++k) {
        const auto u = static_cast<std::size_t>(k);
        if (u < players.size()) {
            handles[u] = players[u];
            names[u] = Net->Nickname(players[u]);
            SetText(OpponentLabel(k + 1), names[u]);
            Net->SetPlayerProperty(players[u], "PLN", std::to_string(k + 1));
        } else if (const Text* label = OpponentLabel(k + 1)) {
            names[u] = label->text;
        }
        OnlinePlayerHandle(k + 1) = handles[u];
    }
    Net->Rpc(
        "SetOpponentName", RpcTarget::OthersBuffered,
        {names[0], names[1], names[2], names[3], handles[0], handles[1], handles[2], handles[3]});
    Scene().start(WatchFirstRound(), "WatchFirstRound");
    playerControll::Playernumber = Net->LocalSeat();
    HideHearts();
    for (int k = 0; k < 4; ++k) {
        const auto u = static_cast<std::size_t>(k);
        if (!handles[u].empty())
            Net->SetPlayerProperty(handles[u], "Points", "0");
        else if (k >= 2)
            OnlinePlayerLives[u] = -1;
    }
}

// The other peers' counterpart of OnlineTableStart: it takes over the master's seating instead of
// working one out, so handles and seat numbers agree at each peer.
void main::SetOpponentName(const std::array<std::string, 4>& Names,
                           const std::array<PlayerHandle, 4>& Handles) {
    for (int k = 0; k < 4; ++k) {
        const auto u = static_cast<std::size_t>(k);
        SetText(OpponentLabel(k + 1), Names[u]);
        OnlinePlayerHandle(k + 1) = Handles[u];
    }
    // The service lets a player change only his own properties (the master anybody's): every
    // peer zeroes its own "Points"; the master has zeroed everybody's already.
    if (Net) Net->SetPlayerProperty(Net->LocalPlayer(), "Points", "0");
    if (OnlinePlayer3.empty()) OnlinePlayerLives[2] = -1;
    if (OnlinePlayer4.empty()) OnlinePlayerLives[3] = -1;
    // The seats the master gave are the game's humans, whoever else was in the room when this
    // peer's table started.
    if (!onlinestart) {
        // Counted from the handles, not from the room: two filled and two empty handles give 2.
        // Once onlinestart is set the number stays, since departures are measured against it.
        PlayerInTheOnlineGame = static_cast<int>(std::count_if(
            Handles.begin(), Handles.end(), [](PlayerHandle h) { return !h.empty(); }));
        // With a computer player at seat 3 or 4, the humans alone are not the number still alive,
        // so PlayerLived is left as it is.
        if (!Player3isKI && !Player4isKI) PlayerLived = PlayerInTheOnlineGame;
    }
    HideHearts();
    playerControll::Playernumber = Net ? Net->LocalSeat() : playerControll::Playernumber;
}

// Counts one confirmation, which a peer sends at the end of SetAllCardsdata. The count rises on
// each receiver, but only the master acts on it.
void main::NextPlayerReady() {
    ++Playerready;
    TryStartFirstRound();
}

void main::NextPlayerReadyFrom(PlayerHandle player) {
    // Each player once: a peer that says it again and again cannot stand for the others.
    if (std::find(readyPlayers_.begin(), readyPlayers_.end(), player) == readyPlayers_.end())
        readyPlayers_.push_back(player);
    NextPlayerReady();
}

void main::TryStartFirstRound() {
    if (onlinestart || !IsMasterClient || !Net) return;
    // Counted against the players present: one who left before confirming cannot hold the
    // start, and one who confirmed and left is not waited for either.
    if (!AllPlayerready()) return;
    Playerready = 1;
    onlinestart = true;
    Net->Rpc("Newround", RpcTarget::Others, {});
    Newround();
}

// Takes the master's deal. All sixteen cards are checked before the first is stored, so a refused
// message leaves the table as it was and sends no confirmation.
void main::SetAllCardsdata(int MidCard1, int MidCard2, int Midcard3, int topCard,
                           const std::array<std::array<int, 3>, 4>& onlinePlayerCards) {
    for (int c : {MidCard1, MidCard2, Midcard3, topCard})
        if (!ValidCard(c)) {
            Log().error("SetAllCardsdata: no card {}", c);
            return;
        }
    for (const auto& hand : onlinePlayerCards)
        for (int c : hand)
            if (!ValidCard(c)) {
                Log().error("SetAllCardsdata: no card {}", c);
                return;
            }
    midCard1 = MidCard1;
    midCard2 = MidCard2;
    midCard3 = Midcard3;
    OnlinePlayer1Cards = onlinePlayerCards[0];
    OnlinePlayer2Cards = onlinePlayerCards[1];
    OnlinePlayer3Cards = onlinePlayerCards[2];
    OnlinePlayer4Cards = onlinePlayerCards[3];
    Topcard = topCard;
    // This peer's own hand is picked from the four by its seat number. Without a seat from 1 to 4,
    // the cards in playerControll stay unchanged.
    const int s = playerControll::Playernumber;
    if (s >= 1 && s <= 4) {
        const auto& own = OnlineCards(s);
        playerControll::Card1 = own[0];
        playerControll::Card2 = own[1];
        playerControll::Card3 = own[2];
    }
    playerControll::SetPoints();
    // This confirmation feeds Playerready on the master; without it TryStartFirstRound would keep
    // waiting for this peer.
    if (!IsMasterClient && Net) Net->Rpc("NextPlayerReady", RpcTarget::OthersBuffered, {});
}

void main::ApplyState(const StateMessage& m) {
    // While this peer's own player is in his turn, or has ended it and the sender still writes
    // it as his, the middle and the row of passes are his: he may have exchanged a card or
    // passed and the sender not heard of it yet (the state message after a departure, a new
    // master's). The others learn them at the end of the turn, a new master when he asks again.
    const bool ownTurn = localTurn_ != LocalTurn::None && m.playerturnnumber == LocalSeat();
    const int handedOn = m.playerturnnumber != playerturnnumber ? playerturnnumber : -1;
    // Another player's exchange in the turn still in play came here from him: the sender may
    // have written the state before it reached him (a new master's, right after a departure).
    // His report reaches the sender too, in the order he sent it.
    const bool seatExchanged = !ownTurn && handedOn == -1 && !roundOver_ &&
                               exchangeTurn_ == turnSerial_ && m.playerturnnumber != LocalSeat();
    const std::array<int, 3> before{midCard1, midCard2, midCard3};
    NoteSeatsInPlay(m.OnlinePlayerLives);
    playerturnnumber = m.playerturnnumber;
    if (!ownTurn) TappedPlayer = m.TappedPlayer;
    // Once this table's round end has run, the lives are the ones it took, as every peer took
    // them on the same state. A state message written before the sender's own round end (the
    // departure it took first) would give the lost lives back.
    bool takenOut = false;
    if (!roundOver_) {
        // In play only a departure takes all of a seat's lives: one that this table has not
        // seen, or a silent player the master took out while he is still in the room.
        for (int s = 1; s <= PlayerInTheOnlineGame && s <= 4; ++s) {
            const auto u = static_cast<std::size_t>(s - 1);
            if (OnlinePlayerLives[u] >= 0 && m.OnlinePlayerLives[u] == -1 && !departed_[u] &&
                !outByPlay_[u]) {
                silent_[u] = true;
                takenOut = true;
            }
        }
        OnlinePlayerLives = m.OnlinePlayerLives;
        // A seat this table has seen leave stays out: the master may not have seen him go yet
        // when he wrote the state.
        for (std::size_t u = 0; u < 4; ++u)
            if (departed_[u]) OnlinePlayerLives[u] = -1;
    }
    Round = m.Round;
    if (!ownTurn && !seatExchanged) {
        midCard1 = m.midCard1;
        midCard2 = m.midCard2;
        midCard3 = m.midCard3;
    }
    Playerstart = m.Playerstart;
    Topcard = m.Topcard;
    if (!ownTurn) Playerinrowhaswipe = m.Playerinrowhaswipe;
    if (handedOn >= 1 && handedOn == LocalSeat()) {
        if (localTurn_ == LocalTurn::Playing && !roundOver_) AbandonLocalTurn();
    } else if (handedOn >= 1 && !ownTurn) {
        SettleHand(handedOn, before);
    }
    // The master's state is the start of the turn in play: a peer that becomes the master
    // before its own hand-over has ended checks the seat's report against it.
    if (!IsMasterClient) MarkTurnStart();
    if (takenOut) CheckWhoIsDisconnected();
}

void main::SettleHand(int seat, const std::array<int, 3>& before) {
    if (seat > 4 || seat == LocalSeat() || (seat == 3 && Player3isKI) ||
        (seat == 4 && Player4isKI) || roundOver_)
        return;
    const auto u = static_cast<std::size_t>(seat - 1);
    if (departed_[u] || OnlinePlayerLives[u] < 0) return;
    auto& hand = OnlineCards(seat);
    const std::array<int, 3> mid{midCard1, midCard2, midCard3};
    if (mid == before) return;
    // An exchange keeps the six cards of his hand and the middle together: what the master's
    // middle does not hold is his.
    std::array<int, 6> six{hand[0], hand[1], hand[2], before[0], before[1], before[2]};
    std::vector<int> his;
    for (int c : six) {
        if (c < 0 || c > 31 || std::count(six.begin(), six.end(), c) > 1) return;
        if (std::find(mid.begin(), mid.end(), c) == mid.end()) his.push_back(c);
    }
    if (his.size() != 3) return;
    std::array<int, 3> settled{};
    if (mid == hand) {
        settled = before; // the whole middle taken, as the master has it
    } else {
        // Each card stays in its slot; the one that went to the middle leaves its slot to the
        // card that came from there.
        std::vector<int> incoming;
        for (int c : before)
            if (std::find(mid.begin(), mid.end(), c) == mid.end()) incoming.push_back(c);
        std::size_t next = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const bool kept = std::find(his.begin(), his.end(), hand[i]) != his.end();
            settled[i] = kept ? hand[i] : next < incoming.size() ? incoming[next++] : -1;
        }
        if (std::find(settled.begin(), settled.end(), -1) != settled.end()) return;
    }
    if (settled == hand) return;
    Log().info("seat {}'s hand settled to the master's middle: {} {} {}", seat, settled[0],
               settled[1], settled[2]);
    hand = settled;
    PlaceSeatCards(seat);
}

void main::SetData(const StateMessage& state, const std::array<int, 3>& KI3Cards,
                   const std::array<int, 3>& KI4Cards, int KI3Lives, int KI4Lives,
                   bool NewMidCardMixed_) {
    const auto cardsOk = [this](const std::array<int, 3>& h) {
        return std::all_of(h.begin(), h.end(), [this](int c) { return ValidCard(c); });
    };
    if (!CheckState({true, -1}, state).empty() || !cardsOk(KI3Cards) || !cardsOk(KI4Cards) ||
        KI3Lives < -1 || KI3Lives > 3 || KI4Lives < -1 || KI4Lives > 3) {
        Log().error("SetData: a value out of range; the state is not taken");
        return;
    }
    ApplyState(state);
    if (Player[2]) {
        if (!roundOver_) Player[2]->Lives = KI3Lives;
        Player[2]->Card1 = KI3Cards[0];
        Player[2]->Card2 = KI3Cards[1];
        Player[2]->Card3 = KI3Cards[2];
    }
    if (Player[3]) {
        if (!roundOver_) Player[3]->Lives = KI4Lives;
        Player[3]->Card1 = KI4Cards[0];
        Player[3]->Card2 = KI4Cards[1];
        Player[3]->Card3 = KI4Cards[2];
    }
    NewMidCardMixed = NewMidCardMixed_;
}

void main::SetData2(const StateMessage& state, bool NewMidCardMixed_) {
    if (!CheckState({true, -1}, state).empty()) {
        Log().error("SetData2: a value out of range; the state is not taken");
        return;
    }
    ApplyState(state);
    NewMidCardMixed = NewMidCardMixed_;
}

void main::SetVariblen2(int playerinrowhaswipe, int tappedPlayer) {
    if (playerinrowhaswipe < -1 || tappedPlayer < -1 || tappedPlayer > 5) {
        Log().error("SetVariblen2: {} {} out of range", playerinrowhaswipe, tappedPlayer);
        return;
    }
    TappedPlayer = tappedPlayer;
    Playerinrowhaswipe = playerinrowhaswipe;
}

// Takes a hand together with the middle, since an exchange changes both. The call also comes back
// to its sender, whose own entry in the online hands is updated here too.
void main::setOnlinePlayercards(int Player_, int card1, int card2, int card3, int MidCard1,
                                int MidCard2, int Midcard3) {
    for (int c : {card1, card2, card3, MidCard1, MidCard2, Midcard3})
        if (!ValidCard(c)) {
            Log().error("setOnlinePlayercards: no card {}", c);
            return;
        }
    midCard1 = MidCard1;
    midCard2 = MidCard2;
    midCard3 = Midcard3;
    // With any other seat number only the middle is taken.
    if (Player_ >= 1 && Player_ <= 4) OnlineCards(Player_) = {card1, card2, card3};
}

void main::setGamehasSatrtet(bool hasstarted) {
    GameHasStarted = hasstarted;
}
