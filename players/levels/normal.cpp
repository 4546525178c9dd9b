// The Normal procedure on cards as they show, for the players that decide from what they see
// (the simulator's seats, and the opponents a Strong player imagines). The computer seats at
// Normal run the table's own `Checkdeck`; a test holds the two to the same choices.
#include "players/levels/choice.hpp"

namespace ki {

const char* MoveName(Move m) {
    switch (m) {
    case Move::ThirtyOne:
        return "thirty_one";
    case Move::ExchangeAll:
        return "exchange_all";
    case Move::Exchange:
        return "exchange";
    case Move::Knock:
        return "knock";
    case Move::Pass:
        return "pass";
    }
    return "?";
}

namespace {

int SuitValue(const Hand& h) {
    const int a = h[0], b = h[1], c = h[2];
    if (SuitCode(a) == SuitCode(b) && SuitCode(b) == SuitCode(c))
        return Points(a) + Points(b) + Points(c);
    if (SuitCode(a) == SuitCode(b)) return Points(a) + Points(b);
    if (SuitCode(a) == SuitCode(c)) return Points(a) + Points(c);
    if (SuitCode(b) == SuitCode(c)) return Points(b) + Points(c);
    return -1;
}

} // namespace

Choice NormalChoice(const TurnState& s) {
    const Hand& h = s.hand;
    const Hand& m = s.mid;
    const auto knock = [&s] { return Choice::Of(s.knocked ? Move::Pass : Move::Knock); };
    if (s.first_turn) return Choice::Of(HandValue(h, s.fire) < 16 ? Move::ExchangeAll : Move::Pass);

    const auto T = [](int c) { return RankCode(c); };
    const auto C = [](int c) { return SuitCode(c); };
    const auto P = [](int c) { return Points(c); };
    int pairRank = -1, pairSuit = -1;
    if (T(h[0]) == T(h[1])) pairRank = T(h[0]);
    if (T(h[1]) == T(h[2])) pairRank = T(h[1]);
    if (T(h[0]) == T(h[2])) pairRank = T(h[0]);
    if (C(h[0]) == C(h[1])) pairSuit = C(h[0]);
    if (C(h[1]) == C(h[2])) pairSuit = C(h[1]);
    if (C(h[0]) == C(h[2])) pairSuit = C(h[0]);

    if (HandValue(h, s.fire) >= 31) return Choice::Of(Move::ThirtyOne);

    // The best middle card of the pair's suit; ties keep the earlier.
    int best = -1;
    bool ace = false;
    if (pairSuit != -1) {
        for (int i = 0; i < 3; ++i)
            if (C(m[static_cast<std::size_t>(i)]) == pairSuit &&
                (best == -1 ||
                 P(m[static_cast<std::size_t>(i)]) > P(m[static_cast<std::size_t>(best)])))
                best = i;
        if (best != -1 && P(m[static_cast<std::size_t>(best)]) == 11) ace = true;
    }

    const int mine = SuitValue(h), middle = SuitValue(m);
    if (middle >= 31) return Choice::Of(Move::ExchangeAll);
    const bool ownThree = T(h[0]) == T(h[1]) && T(h[1]) == T(h[2]);
    if (T(m[0]) == T(m[1]) && T(m[0]) == T(m[2]) && (!ownThree || T(m[0]) > T(h[0])))
        return Choice::Of(Move::ExchangeAll);
    if (mine < middle && !ownThree && pairRank != T(m[0]) && pairRank != T(m[1]) &&
        pairRank != T(m[2]))
        return Choice::Of(Move::ExchangeAll);

    if (ownThree) return s.round <= 8 ? knock() : Choice::Of(Move::Pass);

    // Completing a rank pair, unless an ace of the pair's suit makes 31 with two tens.
    const auto tenPair = [&](int x, int y) { return P(x) == 10 && P(y) == 10 && C(x) == C(y); };
    const bool aceFor31 =
        ace && (tenPair(h[0], h[1]) || tenPair(h[0], h[2]) || tenPair(h[2], h[1]));
    if (!aceFor31)
        for (int pos = 0; pos < 3; ++pos) {
            const int r = T(m[static_cast<std::size_t>(pos)]);
            if (r != pairRank) continue;
            for (int slot = 0; slot < 3; ++slot)
                if (T(h[static_cast<std::size_t>(slot)]) != r) return Choice::Swap(slot, pos);
        }

    // Completing the pair's suit: the odd card goes, or in one suit the strictly lowest one.
    if (pairSuit != -1 && best != -1) {
        for (int slot = 0; slot < 3; ++slot)
            if (C(h[static_cast<std::size_t>(slot)]) != pairSuit) return Choice::Swap(slot, best);
        const int a = P(h[0]), b = P(h[1]), c = P(h[2]), x = P(m[static_cast<std::size_t>(best)]);
        if (a < b && a < c && a < x) return Choice::Swap(0, best);
        if (b < a && b < c && b < x) return Choice::Swap(1, best);
        if (c < b && c < a && c < x) return Choice::Swap(2, best);
    }

    // Knocking on one suit.
    if (C(h[0]) == C(h[1]) && C(h[1]) == C(h[2])) {
        const int sum = P(h[0]) + P(h[1]) + P(h[2]);
        const int r = s.round;
        if (sum >= 30) return knock();
        if (sum >= 28 && r <= 1) return knock();
        if (sum >= 29 && r <= 3) return knock();
        if (s.passes >= s.lived - 2) {
            if (sum >= 27 && r <= 4) return knock();
            if (sum >= 29 && r <= 9) return knock();
        }
    }
    if (pairSuit != -1) return Choice::Of(Move::Pass);

    // Three suits: the best pair with one middle card, the lowest card of another suit given.
    int take = -1, pair = -1;
    for (const int o : h)
        for (int pos = 0; pos < 3; ++pos) {
            const int x = m[static_cast<std::size_t>(pos)];
            if (C(o) == C(x) && P(o) + P(x) > pair) {
                pair = P(o) + P(x);
                take = pos;
            }
        }
    if (take == -1) return Choice::Of(Move::Pass);
    const int X = m[static_cast<std::size_t>(take)];
    int give = -1;
    for (int slot = 0; slot < 3; ++slot)
        if (C(h[static_cast<std::size_t>(slot)]) != C(X) &&
            (give == -1 ||
             P(h[static_cast<std::size_t>(slot)]) < P(h[static_cast<std::size_t>(give)])))
            give = slot;
    if (give == -1) return Choice::Of(Move::Pass);
    return Choice::Swap(give, take);
}

} // namespace ki
