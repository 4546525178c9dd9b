#include "players/levels/observation.hpp"

#include <bit>

namespace ki {

namespace {

bool IsSeat(int s) {
    return s >= 0 && s < kSeats;
}

} // namespace

void PublicRecord::TurnStarts(int seat, const Hand& mid, bool firstTurn, const SeenCounters& c) {
    if (firstTurn) {
        // A new deal: nothing of it has been seen yet.
        held = {};
        gone = 0;
        lastMid = 0;
        last = {};
        earlier = {};
        lastSeat = seat;
        return;
    }
    const CardSet now = SetOf(mid);
    // What left the middle since the last turn start went to the player of that turn.
    if (IsSeat(lastSeat) && lastMid != 0) {
        const CardSet took = lastMid & ~now;
        held[static_cast<std::size_t>(lastSeat)] |= took;
        SeenTurn& t = last[static_cast<std::size_t>(lastSeat)];
        t.took = took;
        t.gave = now & ~lastMid;
        const int n = std::popcount(took);
        if (n == 3)
            t.move = Move::ExchangeAll;
        else if (n > 0)
            t.move = Move::Exchange;
        else
            t.move = c.knocker == lastSeat && !t.knocked ? Move::Knock : Move::Pass;
        t.known = true;
    }
    for (auto& h : held)
        h &= ~now;
    gone &= ~now;
    lastMid = now;
    lastSeat = seat;
    if (IsSeat(seat)) {
        const auto u = static_cast<std::size_t>(seat);
        auto& before = earlier[u];
        for (std::size_t i = before.size() - 1; i > 0; --i)
            before[i] = before[i - 1];
        before[0] = last[u];
        SeenTurn& t = last[u];
        t = {};
        t.mid = mid;
        t.knocked = c.knocker != -1;
        t.passes = c.passes;
        t.lived = c.lived;
        t.round = c.round;
    }
}

void PublicRecord::MiddleCleared(const Hand& mid) {
    // Only a row of passes clears the middle: the last turn was a pass.
    if (IsSeat(lastSeat) && lastMid != 0) {
        SeenTurn& t = last[static_cast<std::size_t>(lastSeat)];
        t.move = Move::Pass;
        t.known = true;
    }
    gone |= SetOf(mid);
    // The next turn start sees a new middle that nobody took anything from.
    lastMid = 0;
}

CardSet Observation::Unseen() const {
    CardSet seen = SetOf(hand) | SetOf(mid) | gone;
    for (CardSet h : held)
        seen |= h;
    constexpr CardSet kAll = 0xFFFFFFFFu;
    return kAll & ~seen;
}

} // namespace ki
