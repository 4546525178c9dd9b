// The Easy level: a beginner's greedy play with a beginner's lapses.
#include "players/levels/levels.hpp"

namespace ki {

namespace {

// A few independent draws from one seed.
struct Draws {
    std::uint64_t s;
    double Next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) / 9007199254740992.0;
    }
};

} // namespace

Choice EasyChoice(const Observation& o) {
    Draws d{ObservationHash(o) ^ 0xEA5Full};
    const float own = HandValue(o.hand, o.fire);
    if (o.first_turn) {
        // The middle lies face down: a feeling for what counts as a bad hand.
        const double threshold = 11 + 6 * d.Next();
        return Choice::Of(own < threshold ? Move::ExchangeAll : Move::Pass);
    }
    if (own >= 31) return Choice::Of(Move::ThirtyOne);

    // Every move that raises the hand, and the best of them.
    std::array<Choice, 10> better{};
    std::array<float, 10> value{};
    int n = 0, best = -1;
    const auto consider = [&](Choice c, float v) {
        if (v <= own) return;
        better[static_cast<std::size_t>(n)] = c;
        value[static_cast<std::size_t>(n)] = v;
        if (best == -1 || v > value[static_cast<std::size_t>(best)]) best = n;
        ++n;
    };
    for (int slot = 0; slot < 3; ++slot)
        for (int m = 0; m < 3; ++m) {
            Hand h = o.hand;
            h[static_cast<std::size_t>(slot)] = o.mid[static_cast<std::size_t>(m)];
            consider(Choice::Swap(slot, m), HandValue(h, o.fire));
        }
    consider(Choice::Of(Move::ExchangeAll), HandValue(o.mid, o.fire));
    if (best != -1 && value[static_cast<std::size_t>(best)] >= 31)
        return better[static_cast<std::size_t>(best)];

    // Nothing moves any more: even a beginner sees that somebody must knock.
    if (o.Stalled()) return Choice::Of(Move::Knock);
    // Knocks somewhere between early and late.
    const double knockAt = 23 + 6 * d.Next();
    if (o.knocker == -1 && own >= 21 && own >= knockAt) return Choice::Of(Move::Knock);

    if (n == 0) return Choice::Of(Move::Pass);
    const double lapse = d.Next();
    // Sometimes keeps its cards although one would help, sometimes takes the first help seen.
    if (lapse < 0.3) return Choice::Of(Move::Pass);
    if (lapse < 0.6) return better[static_cast<std::size_t>(static_cast<int>(d.Next() * n) % n)];
    return better[static_cast<std::size_t>(best)];
}

} // namespace ki
