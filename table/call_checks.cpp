// What a call from another peer must fit before the table takes it. Anybody can build a client
// from the open protocol, so every argument is checked against this table: seats and cards that
// exist, cards that lie where the call says, moves of cards the sender may move, and state that
// keeps every card in one place.
#include "table/main.hpp"

#include "players/PlayerKI.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The longest start offset of a move: a whole deal is under four seconds. A move that starts
// later would keep the table waiting for its finish.
constexpr float kLongestStart = 10.0f;

// The most moves one turn makes: three cards in and three out when a player takes the middle.
constexpr int kMovesPerTurn = 6;

bool Card(int c) {
    return c >= 0 && c <= 31;
}

// No card twice among these (-1, no card, as often as it comes).
template <class It> bool Distinct(It first, It last) {
    std::array<bool, 32> seen{};
    for (It it = first; it != last; ++it) {
        const int c = *it;
        if (c == -1) continue;
        if (!Card(c) || seen[static_cast<std::size_t>(c)]) return false;
        seen[static_cast<std::size_t>(c)] = true;
    }
    return true;
}

bool Contains(const std::array<int, 3>& a, int c) {
    return std::find(a.begin(), a.end(), c) != a.end();
}

} // namespace

void main::MarkTurnStart() {
    turnStartWipe_ = Playerinrowhaswipe;
    turnStartTapped_ = TappedPlayer;
}

bool main::OnTurn(const CallFrom& from) const {
    if (from.seat < 1 || from.seat != playerturnnumber) return false;
    // Once the master has begun to hand the turn on, or the round is over, it is nobody's.
    return !(IsMasterClient && handOverPending_) && !roundOver_ && !GameEnd;
}

bool main::LateCall(const CallFrom& from) const {
    if (from.master || from.seat < 1) return false;
    if (roundOver_ || GameEnd || playerturnnumber == -1) return true;
    return IsMasterClient && handOverPending_ && from.seat == playerturnnumber;
}

std::string main::CheckMove(const CallFrom& from, int player, bool toplayer, int movecard,
                            int toposition, int mycardposition, const std::string& starttimer) {
    if (!Card(movecard)) return fmt::format("no card {}", movecard);
    float start = 0;
    const char* last = starttimer.data() + starttimer.size();
    const auto [ptr, ec] = std::from_chars(starttimer.data(), last, start);
    if (ec != std::errc{} || ptr != last || !std::isfinite(start) || start < 0 ||
        start > kLongestStart)
        return fmt::format("start offset '{}' is no time of a move", starttimer);
    if (toplayer ? mycardposition < -1 || mycardposition > 2 : toposition < -1 || toposition > 3)
        return "no such place";
    if (from.master) return {};

    if (player != from.seat) return fmt::format("a move for seat {}", player);
    if (!OnTurn(from))
        return fmt::format("a move out of turn (the turn of seat {})", playerturnnumber);
    // His own three cards and the middle, to his hand or to a place in the middle.
    const std::array<int, 3> mid{midCard1, midCard2, midCard3};
    if (!Contains(mid, movecard) && !Contains(OnlineCards(from.seat), movecard))
        return fmt::format("card {} is neither his nor in the middle", movecard);
    if (toplayer ? mycardposition < 0 : toposition < 0 || toposition > 2)
        return "no place in his hand or the middle";
    if (movesTurn_ != turnSerial_) {
        movesTurn_ = turnSerial_;
        movesInTurn_ = 0;
    }
    if (++movesInTurn_ > kMovesPerTurn) return "more moves than a turn makes";
    return {};
}

std::string main::CheckHand(const CallFrom& from, int seat, const std::array<int, 3>& hand,
                            const std::array<int, 3>& mid) {
    if (seat < 1 || seat > 4) return fmt::format("no seat {}", seat);
    std::array<int, 6> all{hand[0], hand[1], hand[2], mid[0], mid[1], mid[2]};
    if (!std::all_of(all.begin(), all.end(), Card) || !Distinct(all.begin(), all.end()))
        return "the cards are not six different ones";
    // The master's own state message may have brought his middle already.
    if (from.master) return {};
    if (seat != from.seat) return fmt::format("seat {} is not the sender's", seat);
    if (!OnTurn(from))
        return fmt::format("not in his turn (the turn of seat {})", playerturnnumber);
    // What a turn can do with his hand and the middle: nothing, take all three, or swap one
    // card of his for one of the middle in its place.
    const std::array<int, 3>& had = OnlineCards(seat);
    const std::array<int, 3> lay{midCard1, midCard2, midCard3};
    bool fits = (hand == had && mid == lay) || (hand == lay && mid == had);
    if (!fits) {
        int h = -1, m = -1, changed = 0;
        for (int i = 0; i < 3; ++i) {
            const auto u = static_cast<std::size_t>(i);
            if (hand[u] != had[u]) h = i, ++changed;
            if (mid[u] != lay[u]) m = i, ++changed;
        }
        fits = changed == 2 && h >= 0 && m >= 0 &&
               hand[static_cast<std::size_t>(h)] == lay[static_cast<std::size_t>(m)] &&
               mid[static_cast<std::size_t>(m)] == had[static_cast<std::size_t>(h)];
    }
    if (!fits)
        return fmt::format("hand {} and middle {} are no exchange of hand {} and middle {}",
                           fmt::join(hand, ","), fmt::join(mid, ","), fmt::join(had, ","),
                           fmt::join(lay, ","));
    if (hand != had) {
        if (exchangeTurn_ == turnSerial_) return "a second exchange in one turn";
        exchangeTurn_ = turnSerial_;
    }
    return {};
}

namespace {
bool StateInRange(const main::StateMessage& m) {
    auto card = [](int c) { return c >= -1 && c <= 31; };
    auto seat = [](int s) { return s >= -1 && s <= 5; };
    if (!card(m.Topcard) || !card(m.midCard1) || !card(m.midCard2) || !card(m.midCard3))
        return false;
    if (!seat(m.TappedPlayer) || !seat(m.Playerstart) || !seat(m.playerturnnumber)) return false;
    // The row of passes has no end of its own once the middle can no longer be replaced.
    if (m.Playerinrowhaswipe < -1) return false;
    return std::all_of(m.OnlinePlayerLives.begin(), m.OnlinePlayerLives.end(),
                       [](int l) { return l >= -1 && l <= 3; });
}
} // namespace

std::string main::CheckState(const CallFrom& from, const StateMessage& m) const {
    if (!StateInRange(m)) return "a value out of range";
    const std::array<int, 3> mid{m.midCard1, m.midCard2, m.midCard3};
    if (!Distinct(mid.begin(), mid.end())) return "a card twice in the middle";
    if (from.master) return {};
    // Another player sends his state when he takes the whole middle: his hand is in it now, and
    // nothing else of the master's state is his to say.
    if (!OnTurn(from) || m.playerturnnumber != from.seat) return "state of a player not on turn";
    const std::array<int, 3> lay{midCard1, midCard2, midCard3};
    for (int c : mid)
        if (!Contains(lay, c) && !Contains(OnlineCards(from.seat), c))
            return fmt::format("card {} is neither his nor in the middle", c);
    return {};
}

std::string main::CheckComputerHands(const StateMessage& m, const std::array<int, 3>& KI3Cards,
                                     const std::array<int, 3>& KI4Cards) const {
    const std::array<int, 9> all{m.midCard1,  m.midCard2,  m.midCard3,  KI3Cards[0], KI3Cards[1],
                                 KI3Cards[2], KI4Cards[0], KI4Cards[1], KI4Cards[2]};
    if (!std::all_of(all.begin(), all.end(), [](int c) { return c >= -1 && c <= 31; }))
        return "no such card";
    if (!Distinct(all.begin(), all.end())) return "a card in two places";
    return {};
}

std::string main::CheckDeal(int MidCard1, int MidCard2, int Midcard3, int topCard,
                            const std::array<std::array<int, 3>, 4>& onlinePlayerCards) const {
    std::vector<int> all{MidCard1, MidCard2, Midcard3};
    for (const auto& hand : onlinePlayerCards)
        all.insert(all.end(), hand.begin(), hand.end());
    if (topCard < -1 || topCard > 31) return fmt::format("no draw pile at {}", topCard);
    if (!std::all_of(all.begin(), all.end(), [](int c) { return c >= -1 && c <= 31; }))
        return "no such card";
    if (!Distinct(all.begin(), all.end())) return "a card in two places";
    // Dealt from the top: every dealt card lies above what is left to draw.
    for (int c : all)
        if (c != -1 && c <= topCard) return fmt::format("card {} is still on the draw pile", c);
    return {};
}

std::string main::CheckVariablen(const CallFrom& from, int playerinrowhaswipe,
                                 int tappedPlayer) const {
    if (!OnTurn(from))
        return fmt::format("not in his turn (the turn of seat {})", playerturnnumber);
    // Against the turn's start, so that saying it again changes nothing: a pass counts one, an
    // exchange or a knock starts the row again, and the knock is his own, the round's first.
    const bool counted = playerinrowhaswipe == turnStartWipe_ ||
                         playerinrowhaswipe == turnStartWipe_ + 1 || playerinrowhaswipe == -1;
    const bool knocks = turnStartTapped_ == -1 && tappedPlayer == from.seat;
    if (!counted || (tappedPlayer != turnStartTapped_ && !knocks))
        return fmt::format("passes {} and knocker {} do not follow from {} and {}",
                           playerinrowhaswipe, tappedPlayer, turnStartWipe_, turnStartTapped_);
    if (knocks && playerinrowhaswipe != -1) return "a knock that goes on counting passes";
    return {};
}

std::string main::CheckRoundEnd(const CallFrom& from) const {
    if (from.master) return {};
    // Another player ends the round only with 31 in his turn, in the hand this table holds.
    if (!OnTurn(from)) return "a round end out of turn";
    if (SeatHandValue(from.seat) < 31)
        return fmt::format("seat {} holds {}, not 31", from.seat, SeatHandValue(from.seat));
    return {};
}

std::string main::CheckGameHasStarted(const CallFrom& from, bool hasstarted) const {
    if (from.master) return {};
    if (!OnTurn(from)) return "not in his turn";
    // A turn starts the round; none takes it back.
    if (!hasstarted && GameHasStarted) return "the round has started already";
    return {};
}
