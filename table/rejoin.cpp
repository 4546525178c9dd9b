// A connection lost in an online game and taken back: this peer waits, saying so, while its
// client takes its place back; the others show its seat as reconnecting; the master then sends
// it the whole table, which it takes over as it is.
#include "table/main.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

namespace {
constexpr engine::Vec3 kDeckPlace{-7.33f, 1.0f, 0.0f};

// The number of a card object by its name, "Card<n>"; -1 for another.
int CardNumber(const engine::GameObject* c) {
    if (!c) return -1;
    const std::string_view name = c->name();
    if (!name.starts_with("Card")) return -1;
    int n = -1;
    const auto* end = name.data() + name.size();
    if (std::from_chars(name.data() + 4, end, n).ptr != end || n < 0 || n > 31) return -1;
    return n;
}

bool AllCards(const std::array<int, 3>& hand) {
    return std::all_of(hand.begin(), hand.end(), [](int c) { return c >= 0 && c <= 31; });
}
} // namespace

// --- this peer's connection ---------------------------------------------------------------------

void main::ConnectionInterrupted() {
    if (!OnlineGame || GameEnd) return;
    Log().warning("the connection to the room is lost; taking the place back");
    awaitingTable_ = true;
    // The room gives the master's role to another meanwhile; should it come back to this
    // table before the master's table has, it cannot hold it.
    IsMasterClient = false;
    if (ConnectionText)
        ConnectionText->text = Texts->Reconnecting.at(static_cast<std::size_t>(LanguageNumber));
    // Nothing played here now would reach the others in time: the turn waits for the table.
    if (localTurn_ == LocalTurn::Playing) localTurn_ = LocalTurn::Ended;
    selfDriven_ = false;
    playerControll::Tasknumber = 3;
    playerControll::Timerstart = false;
    if (playerControll::AutomaticWipe) playerControll::AutomaticWipe->text = "";
    if (playerControll::Control) playerControll::Control->transform().set_local_scale({0, 0, 0});
}

void main::ConnectionBack() {
    if (!awaitingTable_) return;
    Log().info("the place in the room is back; waiting for the master's table");
    Scene().start(AwaitTable(++awaitAttempt_), "AwaitTable");
    Scene().start(AskForTable(awaitAttempt_), "AskForTable");
}

engine::Task main::AskForTable(int attempt) {
    // The master sends it by himself when he sees the player back; a master that changed
    // meanwhile, or one between rounds, is asked again.
    while (awaitingTable_ && attempt == awaitAttempt_) {
        co_await engine::wait_ms(kAskAgainMs);
        if (!awaitingTable_ || attempt != awaitAttempt_ || !Net) co_return;
        if (Net->IsMaster()) {
            TakeOverAsMaster(); // which gives the place up
            co_return;
        }
        Net->RequestWholeTable();
    }
}

engine::Task main::AwaitTable(int attempt) {
    co_await engine::wait_ms(kTableWaitMs);
    if (!awaitingTable_ || attempt != awaitAttempt_) co_return;
    Log().warning("the master's table has not come within {} s", kTableWaitMs / 1000);
    LeftRoom(true);
}

engine::Task main::KeepPlaceWhilePlaying() {
    while (OnlineGame && Net && !GameEnd) {
        if (!awaitingTable_) Net->KeepPlace();
        co_await engine::wait_ms(kKeepPlaceMs);
    }
    if (Net) Net->ForgetPlace();
}

// --- the master's whole table -------------------------------------------------------------------

main::WholeTable main::WholeTableNow() const {
    WholeTable w;
    for (int s = 1; s <= 4; ++s) {
        const auto u = static_cast<std::size_t>(s - 1);
        const Text* label = OpponentLabel(s);
        w.names[u] = label ? label->text : std::string{};
        w.handles[u] = OnlinePlayerHandle(s);
        w.hands[u] = OnlineCards(s);
        w.out[u] = departed_[u] || outByPlay_[u];
    }
    for (std::size_t i = 0; i < 32; ++i)
        w.order[i] = CardNumber((*Cards)[i]);
    w.typ = CardTyp;
    w.color = CardColor;
    w.points = CardPoints;
    w.computer3 = Player3isKI;
    w.computer4 = Player4isKI;
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& p = Player[k + 2];
        w.computerHands[k] =
            p ? std::array<int, 3>{p->Card1, p->Card2, p->Card3} : std::array<int, 3>{-1, -1, -1};
        w.computerLives[k] = p ? p->Lives : -1;
    }
    w.used = UsedCardMixlist;
    w.state = {Playerinrowhaswipe, TappedPlayer, Playerstart, playerturnnumber, Round,
               OnlinePlayerLives,  Topcard,      midCard1,    midCard2,         midCard3};
    w.gameHasStarted = GameHasStarted;
    w.newMidCardMixed = NewMidCardMixed;
    w.roundOver = roundOver_;
    w.gameEnd = GameEnd;
    w.playerLived = PlayerLived;
    w.playersInGame = PlayerInTheOnlineGame;
    return w;
}

void main::SendWholeTable(PlayerHandle to, bool atTurnStart) {
    if (!OnlineGame || !IsMasterClient || !Net || !onlinestart) return;
    const int seat = SeatOfPlayer(to);
    if (seat < 1 || !tableOwed_[static_cast<std::size_t>(seat - 1)]) return;
    // Between rounds the table is on its way to the next deal: it goes with the next turn.
    if (!atTurnStart && !GameEnd && (roundOver_ || playerturnnumber < 1 || handOverPending_)) {
        if (std::find(wholeTableWaiting_.begin(), wholeTableWaiting_.end(), to) ==
            wholeTableWaiting_.end())
            wholeTableWaiting_.push_back(to);
        Log().info("seat {} has its place back: the whole table goes with the next turn", seat);
        return;
    }
    // Cards on their way between two places are in both for a moment: he asks again.
    const WholeTable now = WholeTableNow();
    if (!atTurnStart && (CardsMoving() || !CheckWholeTable(now).empty())) {
        Log().info("seat {} has its place back: the table is between two moves", seat);
        return;
    }
    tableOwed_[static_cast<std::size_t>(seat - 1)] = false;
    Log().info("seat {} has its place back: the whole table goes to it", seat);
    Net->SendWholeTable(to, *this);
    // His turn still: he is asked again, with the time of a whole turn (a turn starting now asks
    // him itself). One who had played part of it already (the others have seen it) is not asked
    // to play it again: the turn's watch passes it on.
    const bool begun = exchangeTurn_ == turnSerial_ ||
                       (movesTurn_ == turnSerial_ && movesInTurn_ > 0) || TappedPlayer == seat;
    if (!atTurnStart && playerturnnumber == seat && !GameEnd && !begun) SignalSeat(seat);
}

void main::SendWaitingWholeTables() {
    if (playerturnnumber < 1 || wholeTableWaiting_.empty()) return;
    const auto waiting = std::exchange(wholeTableWaiting_, {});
    for (const PlayerHandle p : waiting)
        if (Net) {
            const auto present = Net->Players();
            if (std::find(present.begin(), present.end(), p) == present.end()) continue;
            SendWholeTable(p, true);
        }
}

void main::CloseRoundEndPanel() {
    for (auto* icon : PlayerIcon)
        if (icon) icon->set_active(true);
    for (auto* label : OpponentObj)
        if (label) label->transform().set_local_position(kSeatLabelPlaying);
    if (playerControll::StaticEmoteButton) playerControll::StaticEmoteButton->set_active(true);
    if (RoundEndGameObject) RoundEndGameObject->transform().set_local_scale({0, 0, 0});
    Timerstart = false;
}

std::string main::CheckWholeTable(const WholeTable& w) const {
    std::array<bool, 32> seen{};
    for (int n : w.order) {
        if (n < 0 || n > 31 || seen[static_cast<std::size_t>(n)])
            return "the deck's order is not the 32 cards";
        seen[static_cast<std::size_t>(n)] = true;
    }
    for (std::size_t i = 0; i < 32; ++i)
        if (w.typ[i] < 1 || w.typ[i] > 8 || w.color[i] < 1 || w.color[i] > 4 || w.points[i] < 7 ||
            w.points[i] > 11)
            return fmt::format("card {} is no card of the deck", i);
    // Every card in one place at most: hands, middle and used pile.
    std::array<int, 32> places{};
    auto count = [&places](int c) {
        if (c < 0 || c > 31) return c == -1;
        return ++places[static_cast<std::size_t>(c)] == 1;
    };
    for (const auto& hand : w.hands)
        for (int c : hand)
            if (!count(c)) return fmt::format("card {} is twice on the table", c);
    for (const auto& hand : w.computerHands)
        for (int c : hand)
            if (!count(c)) return fmt::format("card {} is twice on the table", c);
    for (int c : {w.state.midCard1, w.state.midCard2, w.state.midCard3})
        if (!count(c)) return fmt::format("card {} is twice on the table", c);
    if (w.used.size() > 32) return "more than 32 used cards";
    for (int c : w.used)
        if (c < 0 || !count(c)) return fmt::format("used card {} is twice on the table", c);
    const StateMessage& m = w.state;
    if (m.playerturnnumber < -1 || m.playerturnnumber > 4 || m.Topcard < -1 || m.Topcard > 31 ||
        m.TappedPlayer < -1 || m.TappedPlayer > 4 || m.Playerinrowhaswipe < -1 ||
        m.Playerinrowhaswipe > 8)
        return "a turn that is no turn of this table";
    for (int l : m.OnlinePlayerLives)
        if (l < -1 || l > 3) return "lives out of range";
    for (int l : w.computerLives)
        if (l < -1 || l > 3) return "lives out of range";
    if (w.playersInGame < 1 || w.playersInGame > 4 || w.playerLived < 0 || w.playerLived > 4)
        return "a number of players out of range";
    if (!w.gameEnd && (w.roundOver || m.playerturnnumber < 1)) return "a table between rounds";
    return {};
}

void main::SetWholeTable(const WholeTable& w) {
    if (!awaitingTable_) {
        Log().info("a whole table came while this one plays on: not taken");
        return;
    }
    if (const std::string why = CheckWholeTable(w); !why.empty()) {
        Log().error("the master's whole table does not fit: {}", why);
        return;
    }
    if (w.gameEnd) {
        // The game ended while this peer was away: nothing is left to play.
        Log().info("the game has ended meanwhile");
        awaitingTable_ = false;
        GameEnd = true;
        if (Net) {
            Net->ForgetPlace();
            Net->Disconnect();
        }
        Engine().load_scene(0);
        return;
    }
    // What this table had under way (a hand-over, a computer's turn, card moves) belongs to
    // the game as it was here before: it stops, and the steps that outlast a turn start again
    // below.
    Scene().scheduler().clear();
    if (Net) IsMasterClient = Net->IsMaster();
    // A table started for this rejoin has dealt nothing and shows no seat yet.
    const bool fresh = !onlinestart;
    onlinestart = true;
    SetOpponentName(w.names, w.handles);
    PlayerInTheOnlineGame = w.playersInGame;
    PlayerLived = w.playerLived;
    // The deck in the master's order, by the cards' own objects.
    std::array<GameObject*, 32> objects{};
    for (auto* c : Cards2)
        if (const int n = CardNumber(c); n >= 0) objects[static_cast<std::size_t>(n)] = c;
    for (std::size_t i = 0; i < 32; ++i)
        (*Cards)[i] = objects[static_cast<std::size_t>(w.order[i])];
    CardTyp = w.typ;
    CardColor = w.color;
    CardPoints = w.points;

    OnlinePlayer1Cards = w.hands[0];
    OnlinePlayer2Cards = w.hands[1];
    OnlinePlayer3Cards = w.hands[2];
    OnlinePlayer4Cards = w.hands[3];
    Player3isKI = w.computer3;
    Player4isKI = w.computer4;
    for (std::size_t k = 0; k < 2; ++k) {
        auto& p = Player[k + 2];
        if (!p) p = std::make_unique<PlayerKI>(MainStapelforKI);
        p->Playernumber = static_cast<int>(k) + 3;
        p->Card1 = w.computerHands[k][0];
        p->Card2 = w.computerHands[k][1];
        p->Card3 = w.computerHands[k][2];
        p->Lives = w.computerLives[k];
    }
    UsedCardMixlist = w.used;
    const StateMessage& m = w.state;
    Playerinrowhaswipe = m.Playerinrowhaswipe;
    TappedPlayer = m.TappedPlayer;
    Playerstart = m.Playerstart;
    playerturnnumber = m.playerturnnumber;
    Round = m.Round;
    OnlinePlayerLives = m.OnlinePlayerLives;
    Topcard = m.Topcard;
    midCard1 = m.midCard1;
    midCard2 = m.midCard2;
    midCard3 = m.midCard3;
    GameHasStarted = w.gameHasStarted;
    NewMidCardMixed = w.newMidCardMixed;
    NoteSeatsInPlay(OnlinePlayerLives);
    int out = 0;
    for (std::size_t u = 0; u < 4; ++u) {
        if (!w.out[u]) continue;
        // Out on the master's table: whether by leaving or by play, no longer in this game.
        if (!departed_[u] && !outByPlay_[u]) outByPlay_[u] = true;
        if (static_cast<int>(u) < PlayerInTheOnlineGame) ++out;
        if (auto* box = PlayerBox[u]) box->transform().set_local_scale({0, 0, 0});
        if (auto* bg = PlayerBoxBackground[u]) bg->set_active(false);
    }
    NumberOfPlayerDisconnected = std::min(NumberOfPlayerDisconnected, out);
    if (fresh) ShowSeatsAsDealt();

    const int local = LocalSeat();
    if (local >= 1 && local <= 4) {
        const auto& own = OnlineCards(local);
        playerControll::Card1 = own[0];
        playerControll::Card2 = own[1];
        playerControll::Card3 = own[2];
        playerControll::SetPoints();
    }
    // A turn of this table from here on: the master asks this seat again if the turn is his.
    // No step of a turn from before is taken any more.
    ResetLocalTurn();
    playerControll::Tasknumber = 3;
    playerControll::Timerstart = false;
    if (playerControll::AutomaticWipe) playerControll::AutomaticWipe->text = "";
    if (playerControll::Control) playerControll::Control->transform().set_local_scale({0, 0, 0});
    handOverPending_ = false;
    ++turnSerial_;
    MarkTurnStart();
    if (roundOver_) CloseRoundEndPanel();
    roundOver_ = false;
    PlaceWholeTable();
    ShowTurn();

    awaitingTable_ = false;
    if (ConnectionText) ConnectionText->text.clear();
    Scene().start(KeepPlaceWhilePlaying(), "KeepPlaceWhilePlaying");
    for (int s = 1; s <= 4; ++s)
        if (reconnectingUntil_[static_cast<std::size_t>(s - 1)] != 0)
            Scene().start(ShowReconnecting(s), "ShowReconnecting");
    Log().info("the master's table is taken over: turn of seat {}", playerturnnumber);
}

void main::ShowSeatsAsDealt() {
    const int local = LocalSeat();
    for (int s = 1; s <= 4; ++s) {
        const auto u = static_cast<std::size_t>(s - 1);
        const int lives = SeatLives(s);
        const bool inGame = lives >= 0 && !departed_[u] && !outByPlay_[u];
        if (inGame) {
            if (auto* box = PlayerBox[u]) box->transform().set_local_scale({0.4f, 0.4f, 0.4f});
            if (auto* bg = PlayerBoxBackground[u]) bg->set_active(true);
        }
        // Hearts lost go first, as the lost-life animation takes them.
        for (int k = 0; k < 3; ++k) {
            const std::size_t index =
                s == local ? static_cast<std::size_t>(k) : static_cast<std::size_t>(3 * s + k);
            if (auto* h = Hearts[index]) h->set_active(inGame && k >= 3 - lives);
        }
    }
}

void main::ParkCard(engine::GameObject* c) {
    // Its move, if any, gives way: the card lies where it is put now.
    c->remove_all<engine::Animation>();
    MoveSerial(c) = 0;
}

void main::PlaceWholeTable() {
    for (auto* c : Cards2)
        if (c) ParkCard(c);
    lastMove_.fill({});
    std::array<bool, 32> placed{};
    auto mark = [&placed](int c) {
        if (c >= 0 && c <= 31) placed[static_cast<std::size_t>(c)] = true;
    };
    for (int s = 1; s <= 4; ++s) {
        const bool computer = (s == 3 && Player3isKI) || (s == 4 && Player4isKI);
        std::array<int, 3> hand = OnlineCards(s);
        if (computer) {
            const auto& p = Player[static_cast<std::size_t>(s - 1)];
            hand = {p->Card1, p->Card2, p->Card3};
        }
        if (!AllCards(hand)) continue;
        for (int k = 0; k < 3; ++k) {
            const int c = hand[static_cast<std::size_t>(k)];
            mark(c);
            sideMove_ = true;
            PlayAnim(s, true, c, -1, k, "0", true);
        }
    }
    const int mids[3] = {midCard1, midCard2, midCard3};
    for (int k = 0; k < 3; ++k) {
        if (mids[k] < 0 || mids[k] > 31) continue;
        mark(mids[k]);
        PlaySideMove(mids[k], k, "0");
    }
    for (int c : UsedCardMixlist) {
        mark(c);
        PlaySideMove(c, 3, "0");
    }
    // The rest is the stack, face down.
    for (std::size_t i = 0; i < 32; ++i) {
        if (placed[i]) continue;
        if (auto* c = (*Cards)[i]) {
            c->transform().set_position(kDeckPlace);
            c->transform().set_local_rotation(engine::Quat{0, 0, 0, 0});
        }
    }
}

// --- another seat's connection ------------------------------------------------------------------

void main::SeatReconnecting(PlayerHandle player, std::int64_t graceMs) {
    const int s = SeatOfPlayer(player);
    if (s < 1 || !OnlineGame) return;
    const auto u = static_cast<std::size_t>(s - 1);
    if (departed_[u]) return;
    const bool watching = reconnectingUntil_[u] != 0;
    reconnectingUntil_[u] = Engine().now() + std::max<std::int64_t>(graceMs, 0);
    Log().info("seat {}'s connection is lost; the room keeps the place {} s", s, graceMs / 1000);
    if (!watching) Scene().start(ShowReconnecting(s), "ShowReconnecting");
}

void main::SeatBack(PlayerHandle player) {
    const int s = SeatOfPlayer(player);
    if (s < 1) return;
    const auto u = static_cast<std::size_t>(s - 1);
    tableOwed_[u] = true;
    EndReconnectingNotice(s);
}

void main::EndReconnectingNotice(int seat) {
    const auto u = static_cast<std::size_t>(seat - 1);
    reconnectingUntil_[u] = 0;
    // The notice says "Has left" again, and shows only for a seat gone.
    if (auto* notice = PlayerIsDisconnectedText[u]) {
        if (auto* text = notice->get<engine::Text>())
            text->text = Texts->PlayerLeft.at(static_cast<std::size_t>(LanguageNumber));
        notice->set_active(departed_[u]);
    }
}

engine::Task main::ShowReconnecting(int seat) {
    const auto u = static_cast<std::size_t>(seat - 1);
    auto* notice = PlayerIsDisconnectedText[u];
    Text* text = notice ? notice->get<engine::Text>() : nullptr;
    while (reconnectingUntil_[u] != 0 && !departed_[u]) {
        const std::int64_t ms = std::max<std::int64_t>(reconnectingUntil_[u] - Engine().now(), 0);
        if (text) {
            text->text = fmt::format(
                "{}{} s", Texts->SeatReconnecting.at(static_cast<std::size_t>(LanguageNumber)),
                (ms + 999) / 1000);
            notice->set_active(true);
        }
        // To the next whole second shown.
        co_await engine::wait_ms(ms % 1000 == 0 ? 1000 : ms % 1000);
    }
    EndReconnectingNotice(seat);
}
