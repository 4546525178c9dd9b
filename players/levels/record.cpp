#include "players/levels/observation.hpp"

namespace ki {

void PublicRecord::TurnStarts(int seat, const Hand& mid, bool firstTurn) {
    if (firstTurn) {
        // A new deal: nothing of it has been seen yet.
        held = {};
        gone = 0;
        lastMid = 0;
        lastSeat = seat;
        return;
    }
    const CardSet now = SetOf(mid);
    // What left the middle since the last turn start went to the player of that turn.
    if (lastSeat >= 0 && lastSeat < kSeats && lastMid != 0)
        held[static_cast<std::size_t>(lastSeat)] |= lastMid & ~now;
    for (auto& h : held)
        h &= ~now;
    gone &= ~now;
    lastMid = now;
    lastSeat = seat;
}

void PublicRecord::MiddleCleared(const Hand& mid) {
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
