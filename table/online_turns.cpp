// The online turn: the master handing a turn (or its next step) to the peer of a human seat,
// the hand-over asked for by that peer, and a new master taking over the turn in progress.
#include "table/main.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"

#include <algorithm>

bool main::CardsMoving() const {
    return std::any_of(moveAnimation_.begin(), moveAnimation_.end(),
                       [](const auto& m) { return m.second != 0; });
}

void main::ResetLocalTurn() {
    localTurn_ = LocalTurn::None;
    localMovesStarted_ = 0;
    localDoNexts_ = 0;
    selfDriven_ = false;
}

void main::SignalOnlinePlayer(int playerNumber) {
    if (playerNumber != LocalSeat()) return;
    Log().info("SignalOnlinePlayer: seat {}'s turn, here {}", playerNumber,
               static_cast<int>(localTurn_));
    if (localTurn_ == LocalTurn::Playing) {
        // Asked again by a new master: the steps still owed are taken here.
        if (!selfDriven_) {
            selfDriven_ = true;
            Scene().start(DriveLocalTurn(), "DriveLocalTurn");
        }
        return;
    }
    if (localTurn_ == LocalTurn::Ended) {
        // The hand-over asked of the old master may have gone with him, and so may the passes
        // and the knock of the turn: the new master would count a row from before this turn.
        if (IsMasterClient) {
            NextPlayerFromSeat(playerNumber);
        } else if (Net) {
            Setvariablen();
            Net->Rpc("NextPlayer", RpcTarget::MasterClient, {false});
        }
        return;
    }
    ResetLocalTurn();
    localTurn_ = LocalTurn::Playing;
    playerControll::YourTurn();
}

engine::Task main::DriveLocalTurn() {
    while (localTurn_ == LocalTurn::Playing && selfDriven_) {
        // Kept apart from the co_await: GCC 12 mishandles a capturing lambda inside one.
        engine::WaitUntil owed{[this] {
            return localTurn_ != LocalTurn::Playing ||
                   (localMovesStarted_ > localDoNexts_ && !CardsMoving());
        }};
        co_await owed;
        if (localTurn_ != LocalTurn::Playing) co_return;
        ++localDoNexts_;
        playerControll::DoNext();
        co_await engine::next_frame();
    }
}

void main::SignalOnlinePlayerDoNext(int playerNumber) {
    if (playerNumber == LocalSeat()) {
        if (selfDriven_) return;
        // Each answer belongs to one move of this turn; one for a move never made here would
        // take a step too early.
        if (localTurn_ != LocalTurn::Playing || localDoNexts_ >= localMovesStarted_) {
            Log().info("SignalOnlinePlayerDoNext for seat {}: no move of this turn waits",
                       playerNumber);
            return;
        }
        ++localDoNexts_;
        playerControll::DoNext();
        return;
    }
    const int task = playerControll::Tasknumber;
    Log().info("SignalOnlinePlayerDoNext for seat {} at seat {} (step {})", playerNumber,
               LocalSeat(), task);
    if (task == 1 || task == 2) {
        Log().error("NotToMeButMyTurn,Eigentlich:{0},TaskNumber:{1}", playerturnnumber, task);
        playerControll::DoNext();
    }
}

void main::NextPlayerFromSeat(int seat) {
    if (Net) {
        const bool master = Net->IsMaster();
        if (master && !IsMasterClient) {
            IsMasterClient = true;
            TakeOverAsMaster();
        }
        IsMasterClient = master;
    }
    if (!IsMasterClient) {
        Log().warning("NextPlayer: asked by seat {} of a peer that is not the master", seat);
        return;
    }
    // Only the seat whose turn it is hands it on, and only once; after the round's end nobody
    // does (the knocker's seat is the turn then).
    if (seat != playerturnnumber || handOverPending_ || roundOver_ || GameEnd) {
        Log().info("NextPlayer from seat {} ignored: turn of {}, hand-over {}", seat,
                   playerturnnumber, handOverPending_);
        return;
    }
    NextPlayer(false);
}

void main::TakeOverAsMaster() {
    Log().info("this peer is the room's master now");
    if (awaitingTable_) {
        // Its own table is not the room's, and nobody else may give it one now: its place goes,
        // and the role with it, to a table that holds the game.
        Log().warning("the room's master role came while this table waits for the master's");
        LeftRoom(true);
        return;
    }
    if (!onlinestart) Scene().start(WatchFirstRound(), "WatchFirstRound");
    Scene().start(ResumeTurnAsMaster(turnsGiven_), "ResumeTurnAsMaster");
}

engine::Task main::ResumeTurnAsMaster(int given) {
    // What the old master set going on this table finishes first.
    engine::WaitUntil settled{[this] { return !CardsMoving() && handOversRunning_ == 0; }};
    co_await settled;
    if (!OnlineGame || GameEnd || !Net) co_return;
    // Its connection lost meanwhile, this table is no longer the room's: the master now plays
    // the turn, and a computer seat's turn played here as well would be decided twice.
    if (awaitingTable_ || !IsMasterClient) co_return;
    if (Net->PlayerCount() != PlayerInTheOnlineGame - NumberOfPlayerDisconnected)
        CheckWhoIsDisconnected();
    if (GameEnd || PlayerLived <= 1) co_return;
    if (!onlinestart) {
        if (OnlinePlayer1.empty()) OnlineTableStart();
        TryStartFirstRound();
        co_return;
    }
    // Between rounds every peer starts the next round itself; this one deals it as master.
    if (Timerstart || handOverPending_) co_return;
    if (playerturnnumber == -1) {
        if (midCard1 == -1 && Topcard == 31) {
            Net->Rpc("Newround", RpcTarget::Others, {});
            Newround();
        }
        co_return;
    }
    // A turn this peer has given since (its own hand-over after the departure) is its own
    // already: a computer seat would play it twice.
    if (turnsGiven_ != given) co_return;
    const int s = playerturnnumber;
    if ((s == 3 && Player3isKI) || (s == 4 && Player4isKI)) {
        PlayerKI& k = *Player[static_cast<std::size_t>(s - 1)];
        k.Tasknumber = 0;
        k.hasDosomething = false;
        k.hasExchangeAllCards = false;
        k.ExchangeAllTask = 0;
        k.DoSomething();
        co_return;
    }
    if (s < 1 || s > 4) co_return;
    // The seat on turn has left as well, seen here before this peer was the master: the turn
    // goes on from it.
    if (SeatLives(s) < 0) {
        NextPlayer(false);
        co_return;
    }
    // Whether that turn had reached the seat is not known here: a turn under way takes its
    // steps itself from now on, a new one waits for the answers to its moves as ever.
    SignalSeat(s);
}

void main::AbandonLocalTurn() {
    // The master has handed this player's turn on before he finished it: he took too long, or
    // his own app said it was over. Here too it is over, and he holds what the master knows of
    // his hand (the loopback of "setOnlinePlayercards" brought it if the master took it).
    Log().warning("the master handed seat {}'s turn on before it was finished here", LocalSeat());
    localTurn_ = LocalTurn::Ended;
    selfDriven_ = false;
    playerControll::Timerstart = false;
    if (playerControll::AutomaticWipe) playerControll::AutomaticWipe->text = "";
    if (playerControll::Control) playerControll::Control->transform().set_local_scale({0, 0, 0});
    // No step of that turn is taken any more.
    playerControll::Tasknumber = 3;
    const auto& hand = OnlineCards(LocalSeat());
    if (std::all_of(hand.begin(), hand.end(), [](int c) { return c >= 0 && c <= 31; })) {
        playerControll::Card1 = hand[0];
        playerControll::Card2 = hand[1];
        playerControll::Card3 = hand[2];
        PlaceSeatCards(LocalSeat());
    }
}

void main::SignalSeat(int seat) {
    if (!Net) return;
    Net->Rpc("SignalOnlinePlayer", RpcTarget::All, {seat});
    // This peer's own player has his automatic pass; another one's app may hang or never answer.
    if (seat != LocalSeat())
        Scene().start(WatchTurn(seat, turnSerial_, ++watchSerial_), "WatchTurn");
}

engine::Task main::WatchTurn(int seat, int turn, int watch) {
    co_await engine::wait_ms(playerControll::kAutomaticPassMs + kTurnGraceMs);
    if (!OnlineGame || !IsMasterClient || GameEnd || roundOver_ || handOverPending_) co_return;
    // A later watch of the same turn (the seat asked again after taking its place back) keeps
    // its own time.
    if (turnSerial_ != turn || playerturnnumber != seat || watchSerial_ != watch) co_return;
    Log().warning("seat {} has not handed its turn on within {} s: it passes", seat,
                  (playerControll::kAutomaticPassMs + kTurnGraceMs) / 1000);
    // As the automatic pass would have: the round's first turn counts no pass.
    if (GameHasStarted) Playerinrowhaswipe += 1;
    NextPlayer(false);
}

engine::Task main::WatchFirstRound() {
    co_await engine::wait_ms(kPeerWaitMs);
    if (!OnlineGame || onlinestart || !IsMasterClient || !Net || GameEnd) co_return;
    // A peer still silent has no table to play on, or will not say so: he is taken out as if he
    // had left, and the game starts without him.
    const PlayerHandle self = Net->LocalPlayer();
    bool any = false;
    for (const PlayerHandle p : Net->Players()) {
        const int s = SeatOfPlayer(p);
        if (p == self || s < 1) continue;
        if (std::find(readyPlayers_.begin(), readyPlayers_.end(), p) != readyPlayers_.end())
            continue;
        Log().warning("seat {} has not said its table is ready within {} s: taken out", s,
                      kPeerWaitMs / 1000);
        silent_[static_cast<std::size_t>(s - 1)] = true;
        any = true;
    }
    if (any) CheckWhoIsDisconnected();
}
