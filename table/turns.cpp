// The turn cycle: opening check, hand-over, skipping players who are out, the knock's end and
// the middle replaced after a row of passes.
#include "table/main.hpp"

#include "players/PlayerKI.hpp"
#include "players/levels/observe.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"

#include <algorithm>
#include <cmath>

void main::ShowTurn() {
    for (auto* m : OpponentTurnsImage)
        if (m) m->set_active(false);
    const auto L = static_cast<std::size_t>(LanguageNumber);
    // Online every seat, the local player's too, is named by its label.
    if (playerturnnumber == 0) {
        if (PlayerTurnsText) PlayerTurnsText->text = Texts->YourTurn[L];
    } else if (playerturnnumber >= 1 && playerturnnumber <= 4) {
        const Text* label = OpponentLabel(playerturnnumber);
        if (PlayerTurnsText)
            PlayerTurnsText->text = Texts->PlayerTurnPart1[L] +
                                    (label ? label->text : std::string{}) + " " +
                                    Texts->PlayerTurnPart2[L];
        if (auto* m = OpponentTurnsImage[static_cast<std::size_t>(playerturnnumber - 1)])
            m->set_active(true);
    }
}

// Every player present now has said so, each for himself: one who left cannot hold the
// opening, and one who says it for the others cannot hurry it.
bool main::AllPlayerready() const {
    if (!Net) return false;
    const PlayerHandle self = Net->LocalPlayer();
    for (const PlayerHandle p : Net->Players()) {
        if (p == self) continue;
        // A seat taken out is not waited for, though its player may still be in the room.
        if (const int s = SeatOfPlayer(p); s >= 1 && departed_[static_cast<std::size_t>(s - 1)])
            continue;
        // Nor one whose connection is lost, or who waits for the table the first turn brings.
        if (const int s = SeatOfPlayer(p);
            s >= 1 && reconnectingUntil_[static_cast<std::size_t>(s - 1)] != 0)
            continue;
        if (std::find(wholeTableWaiting_.begin(), wholeTableWaiting_.end(), p) !=
            wholeTableWaiting_.end())
            continue;
        if (std::find(readyPlayers_.begin(), readyPlayers_.end(), p) == readyPlayers_.end())
            return false;
    }
    return true;
}

engine::Task main::waitforPlayer() {
    // A peer that is not the master cannot count every peer's confirmation; the master gives
    // the first turn, so such a peer goes straight on. The master waits a while for a peer that
    // is slow or hangs, not for ever: the hand-overs do not need its word, and a turn it does
    // not play passes by itself.
    if (IsMasterClient) {
        // The first turn is on its way to its seat: one who leaves meanwhile is passed over when
        // it is given, not by a hand-over of his own.
        handOverPending_ = true;
        const std::int64_t until = Engine().now() + kPeerWaitMs;
        // Kept apart from the co_await: GCC 12 mishandles a capturing lambda inside one.
        engine::WaitUntil ready{
            [this, until] { return AllPlayerready() || Engine().now() >= until; }};
        co_await ready;
        handOverPending_ = false;
        if (!AllPlayerready())
            Log().warning("the deal is opened without every peer's word that it holds it");
        // The departures during the wait may have ended the game.
        if (roundOver_ || GameEnd) co_return;
    }
    Playerready = 1;
    CheckPoints();
}

void main::CheckPoints() {
    // A player back between rounds gets the table as dealt, before the round's first turn or
    // the end of a round dealt with 31 in a hand.
    if (OnlineGame && IsMasterClient) SendWaitingWholeTables();
    bool ends = false;
    if (!OnlineGame) {
        if (playerControll::GetPoints() >= 31) ends = true;
        for (const auto& p : Player)
            if (p && p->GetPoints() >= 31) ends = true;
    } else {
        // From the cards this table holds: "Points" is what each player says of himself.
        for (int seat = 1; seat <= 4; ++seat)
            if (SeatHandValue(seat) >= 31) ends = true;
    }
    if (ends) {
        Log().info("true");
        EndRound(false);
        return;
    }
    Log().info("false");
    MarkTurnStart();
    ShowTurn();
    if (!OnlineGame || IsMasterClient) signalPlayer();
}

void main::TurnMiddleFaceUp() {
    for (int m : {midCard1, midCard2, midCard3}) {
        if (m < 0 || m > 31) continue;
        engine::GameObject* c = card(m);
        // A card still moving lies where its move ends.
        if (!c || c->get<engine::Animation>()) continue;
        if (c->transform().local_euler().y != 180.0f) c->transform().set_local_euler({0, 180, 0});
    }
}

void main::signalPlayer() {
    // The seat has left since the turn was chosen for it: the turn goes on from there.
    if (OnlineGame && IsMasterClient && playerturnnumber >= 1 && playerturnnumber <= 4 &&
        SeatLives(playerturnnumber) < 0) {
        NextPlayer(false);
        return;
    }
    ki::NoteTurnStart(*this);
    if (OnlineGame && IsMasterClient) ++turnsGiven_;
    // A player back between rounds gets the table of the round now in play.
    if (OnlineGame && IsMasterClient) SendWaitingWholeTables();
    if (!OnlineGame) {
        SaveGame(false);
        Log().info("MidCard1 {} MidCard2 {} MidCard3 {}", midCard1, midCard2, midCard3);
    }
    if (Observer) {
        Observer->OnTurn(*this, playerturnnumber);
        if (Observer->PlayTurn(*this, playerturnnumber)) return;
    }
    if (playerturnnumber == 0) {
        playerControll::YourTurn();
        return;
    }
    if (!OnlineGame) {
        if (playerturnnumber >= 1 && playerturnnumber <= 4)
            Player[static_cast<std::size_t>(playerturnnumber - 1)]->DoSomething();
        return;
    }
    if (playerturnnumber == 4 && Player4isKI) {
        Player[3]->DoSomething();
    } else if (playerturnnumber == 3 && Player3isKI) {
        Player[2]->DoSomething();
    } else {
        SignalSeat(playerturnnumber);
    }
}

void main::NextPlayer(bool FromRPC) {
    if (OnlineGame && !FromRPC && localTurn_ == LocalTurn::Playing &&
        playerturnnumber == LocalSeat())
        localTurn_ = LocalTurn::Ended;
    if (!OnlineGame || FromRPC || IsMasterClient) {
        if (OnlineGame && !FromRPC) {
            // One hand-over per turn, however often it is asked for.
            if (handOverPending_) return;
            handOverPending_ = true;
        }
        // Decided now: a peer that becomes the master during the wait must not advance a turn
        // the old master has advanced already.
        const bool drives = !OnlineGame || (!FromRPC && IsMasterClient);
        ++turnSerial_;
        Scene().start(TimerToNextPlayer(drives), "TimerToNextPlayer");
    } else if (Net) {
        Net->Rpc("NextPlayer", RpcTarget::MasterClient, {false});
    }
}

engine::Task main::TimerToNextPlayer(bool drives) {
    struct Running {
        int& n;
        explicit Running(int& count) : n(count) { ++n; }
        ~Running() { --n; }
    } running(handOversRunning_);
    const bool slow = !OnlineGame || Player4isKI;
    co_await engine::wait_ms(slow ? static_cast<std::int64_t>(std::nearbyint(AnimSpeed * 1400.0f))
                                  : 300);
    // The game ended during the wait (everybody else left): there is no next turn to give.
    if (OnlineGame && GameEnd) {
        if (drives) handOverPending_ = false;
        co_return;
    }
    GameHasStarted = true;
    if (OnlineGame) TurnMiddleFaceUp();
    if (OnlineGame && Net) Net->Rpc("setGamehasSatrtet", RpcTarget::Others, {true});
    // A follower's hand-over ends after the master has already given the next turn: a turn
    // of this peer's player that has begun meanwhile is kept.
    if (!(localTurn_ == LocalTurn::Playing && playerturnnumber == LocalSeat())) ResetLocalTurn();

    if (!OnlineGame) {
        while (true) {
            if (playerturnnumber == countofPlayer) {
                playerturnnumber = 0;
                break;
            }
            ++playerturnnumber;
            if (playerturnnumber >= 1 && playerturnnumber <= 4 &&
                Player[static_cast<std::size_t>(playerturnnumber - 1)]->Lives >= 0)
                break;
        }
    } else if (drives) {
        const int limit =
            settings::is_on(Store(), settings::keys::FILLwithKI) ? 5 : PlayerInTheOnlineGame + 1;
        for (int guard = 0; guard < 16; ++guard) {
            // The knocker's seat ends the round even when he has left since: everybody else has
            // had his last turn.
            if (playerturnnumber == limit) {
                playerturnnumber = 1;
                if (OnlinePlayerLives[0] >= 0 || TappedPlayer == 1) break;
                continue;
            }
            ++playerturnnumber;
            if (playerturnnumber == TappedPlayer) break;
            if (playerturnnumber >= 1 && playerturnnumber <= 4 && SeatLives(playerturnnumber) >= 0)
                break;
        }
    }
    if (OnlineGame && drives) {
        SyncData();
        if (Net) Net->Rpc("NextPlayer", RpcTarget::Others, {true});
    }
    if (playerturnnumber == TappedPlayer) {
        if (drives) handOverPending_ = false;
        EndRound(false);
        co_return;
    }
    Log().info("Playerinrowhaswipe ={} PlayerLived ={}", Playerinrowhaswipe, PlayerLived);
    // Everybody still in has passed in a row. A row that is longer (a player left during it)
    // ends too, but once the reshuffled pile is used up only the row itself: the passes go on
    // being counted and the middle stays.
    const bool usedUp = NewMidCardMixed && Topcard == -1;
    const bool rowDone =
        Playerinrowhaswipe == PlayerLived - 1 || (Playerinrowhaswipe > PlayerLived - 1 && !usedUp);
    if (rowDone && (settings::is_on(Store(), settings::keys::SCHIEBEN) || OnlineGame)) {
        if (drives) newmidcard();
        co_await engine::wait_ms(2200);
        if (OnlineGame && (roundOver_ || GameEnd)) {
            if (drives) handOverPending_ = false;
            co_return;
        }
    }
    // The master's hand-over has held the turn until now, also through the wait for a new
    // middle: a seat that left meanwhile is passed over as the turn is given.
    if (drives) handOverPending_ = false;
    MarkTurnStart();
    ShowTurn();
    if (drives) signalPlayer();
}
