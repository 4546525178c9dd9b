// Players leaving an online game: every peer notices a departure by itself, takes the seat
// out, puts its cards away and, with one player left, ends the game.
#include "table/main.hpp"

#include "players/playerControll.hpp"
#include "settings/keys.hpp"

#include <algorithm>
#include <fmt/format.h>

void main::DeparturePoll() {
    if (zähler < 11) {
        ++zähler;
        return;
    }
    zähler = 0;
    if (!Net) return;
    if (Net->PlayerCount() != PlayerInTheOnlineGame - NumberOfPlayerDisconnected)
        CheckWhoIsDisconnected();
}

void main::CheckWhoIsDisconnected() {
    if (!Net) return;
    const bool master = Net->IsMaster();
    const bool becameMaster = master && !IsMasterClient;
    IsMasterClient = master;

    const auto present = Net->Players();
    std::array<bool, 4> marked{};
    for (int s = 1; s <= 4; ++s) {
        const PlayerHandle h = OnlinePlayerHandle(s);
        marked[static_cast<std::size_t>(s - 1)] =
            !h.empty() && std::find(present.begin(), present.end(), h) != present.end();
    }
    if (PlayerInTheOnlineGame < 1) return;

    int departed = 0;
    for (int s = 1; s <= PlayerInTheOnlineGame && s <= 4; ++s)
        if (!marked[static_cast<std::size_t>(s - 1)]) ++departed;
    NumberOfPlayerDisconnected = departed;
    Log().info("CheckWhoIsDisconnected: {} of {} seats gone, {} present", departed,
               PlayerInTheOnlineGame, present.size());

    for (int s = 1; s <= PlayerInTheOnlineGame && s <= 4; ++s) {
        const auto u = static_cast<std::size_t>(s - 1);
        // A seat taken out for silence goes the same way, its player still in the room.
        if (marked[u] && !silent_[u]) continue;
        if (departureHeld_[u]) continue;
        try {
            if (auto* notice = PlayerIsDisconnectedText[u]) notice->set_active(true);
            if (departed_[u] || outByPlay_[u]) continue; // handled before, or out already
            departed_[u] = true;
            PlayerLived -= 1;
            if (OnlinePlayerLives[u] == -1) {
                // The master's news came first: the hearts go without their animation.
                for (int i = 0; i < 3; ++i)
                    if (auto* h = Hearts[static_cast<std::size_t>(3 * s + i)]) h->set_active(false);
            }
            while (OnlinePlayerLives[u] > 0) {
                PlayLostLiveAnimation(s);
                OnlinePlayerLives[u] -= 1;
            }
            // The seat's cards go to the used place. Every peer runs this check itself, so the
            // moves stay on this table, and they are nobody's turn.
            auto& hand = OnlineCards(s);
            const float offsets[3] = {0.4f, 0.2f, 0.0f};
            for (std::size_t k = 0; k < 3; ++k) {
                const int c = hand[k];
                if (c < 0 || c > 31) continue;
                PlaySideMove(c, 3, fmt::format("{}", offsets[k]));
                // The master's used pile may have reached this peer with them already.
                if (std::find(UsedCardMixlist.begin(), UsedCardMixlist.end(), c) ==
                    UsedCardMixlist.end())
                    UsedCardMixlist.push_back(c);
            }
            // A seat that holds no cards holds none in any slot.
            departedHand_[u] = hand;
            hand = {-1, -1, -1};
            ReturnMiddle(s);
            if (auto* box = PlayerBox[u]) box->transform().set_local_scale({0, 0, 0});
            if (auto* bg = PlayerBoxBackground[u]) bg->set_active(false);
            OnlinePlayerLives[u] = -1;
            if (IsMasterClient) {
                // The master's own exchange under way has put his card in the middle here
                // already, and the state below carries that middle: his hand goes first, as
                // when he takes all three, or a table left with this state alone (he drops
                // before his turn is over) would hold that card twice.
                const bool exchanging =
                    localTurn_ == LocalTurn::Playing && playerturnnumber == LocalSeat() &&
                    (playerControll::Tasknumber == 1 || playerControll::Tasknumber == 2);
                if (exchanging) setCradsdata();
                Net->Rpc("SetUsedCardSVariablen", RpcTarget::OthersBuffered, {UsedCardMixlist});
                SyncData();
            }
            if (PlayerLived == 1) {
                EndGameLeftAlone();
                playerControll::Timerstart = false;
                if (playerControll::Control)
                    playerControll::Control->transform().set_local_scale({0, 0, 0});
                if (playerControll::AutomaticWipe) playerControll::AutomaticWipe->text = "";
            } else if (playerturnnumber == s && IsMasterClient && !handOverPending_ &&
                       !roundOver_ && !Timerstart) {
                // Only a turn in play is passed on; after the round's end the next round starts
                // by itself.
                NextPlayer(false);
            }
        } catch (const std::exception& e) {
            Log().error("CheckWhoIsDisconnected: seat {}: {}", s, e.what());
        }
    }
    if (becameMaster) {
        TakeOverAsMaster();
    } else if (!onlinestart) {
        // The one who left may have been the last the first round waited for.
        TryStartFirstRound();
    }
}

std::array<bool, 4> main::ReinstateForRoundEnd() {
    std::array<bool, 4> back{};
    for (int s = 1; s <= 4; ++s) {
        const auto u = static_cast<std::size_t>(s - 1);
        if (!departed_[u] || outByPlay_[u] || seatsInPlay_[u] < 0) continue;
        const bool computer = (s == 3 && Player3isKI) || (s == 4 && Player4isKI);
        if (computer || OnlinePlayerLives[u] != -1) continue;
        back[u] = true;
        OnlineCards(s) = departedHand_[u];
        OnlinePlayerLives[u] = seatsInPlay_[u];
        PlayerLived += 1;
        Log().info("EndRound: seat {} is valued as the announcement had it, gone here already", s);
    }
    return back;
}

void main::TakeOutAgainAfterRoundEnd(const std::array<bool, 4>& reinstated) {
    for (int s = 1; s <= 4; ++s) {
        const auto u = static_cast<std::size_t>(s - 1);
        if (!reinstated[u]) continue;
        // Its cards are on the used pile here already: the valuation only read them.
        OnlineCards(s) = {-1, -1, -1};
        OnlinePlayerLives[u] = -1;
        // Lost by play in the valuation, it was counted out there.
        if (!outByPlay_[u]) PlayerLived -= 1;
    }
}

void main::EndGameLeftAlone() {
    // The master announces it. Every other table ends it by itself as well: the master's own
    // round end may have taken the departure first and ended the game there already.
    EndRound(!IsMasterClient);
}

void main::ReturnMiddle(int seat) {
    const int mids[3] = {midCard1, midCard2, midCard3};
    for (int k = 0; k < 3; ++k) {
        const int m = mids[k];
        if (m < 0 || m > 31) continue;
        const LastMove& last = lastMove_[static_cast<std::size_t>(m)];
        if (last.mover != seat || (!last.toplayer && last.toposition == k)) continue;
        PlaySideMove(m, k, "0");
    }
}

void main::PlaceSeatCards(int seat) {
    // Shown where the table holds them: his hand in his box, the middle in its places.
    const auto& hand = OnlineCards(seat);
    for (int k = 0; k < 3; ++k) {
        const int c = hand[static_cast<std::size_t>(k)];
        if (c < 0 || c > 31) continue;
        const LastMove& last = lastMove_[static_cast<std::size_t>(c)];
        if (last.toplayer && last.mover == seat) continue;
        sideMove_ = true;
        PlayAnim(seat, true, c, -1, k, "0", true);
    }
    const int mids[3] = {midCard1, midCard2, midCard3};
    for (int k = 0; k < 3; ++k) {
        const int m = mids[k];
        if (m < 0 || m > 31) continue;
        const LastMove& last = lastMove_[static_cast<std::size_t>(m)];
        if (!last.toplayer && last.toposition == k) continue;
        PlaySideMove(m, k, "0");
    }
}

void main::LeftRoom(bool connectionLost) {
    if (Net) Net->ForgetPlace();
    if (GameEnd && !connectionLost) return;
    settings::write(Store(), settings::keys::OnlineNotice,
                    connectionLost ? "ConnectionLost" : "LeftRoom");
    if (Net) Net->Disconnect();
    Engine().load_scene(0);
}
