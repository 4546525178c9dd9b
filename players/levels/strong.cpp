// The Strong level: determinized search. Each sample deals the unseen cards into the other
// hands and the stack in a way consistent with what this seat saw; each candidate action is then
// played forward to the round's end on a small model of the rules, with every seat (this one
// too, after the first action) following the Normal procedure.
#include "players/levels/levels.hpp"

#include <algorithm>
#include <bit>

namespace ki {

namespace {

struct Rng {
    std::uint64_t s;
    std::uint64_t Next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
};

template <typename A> void Shuffle(A& a, int n, Rng& r) {
    for (int i = n - 1; i > 0; --i)
        std::swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(r.Below(i + 1))]);
}

// One determinized deal and the round played on from it.
struct Model {
    std::array<Hand, kSeats> hands{};
    Hand mid{};
    std::array<int, 32> deck{}; // drawn from the back
    int deckN = 0;
    std::array<int, 32> used{};
    int usedN = 0;
    bool reshuffled = false;
    std::array<int, kSeats> order{}; // seats in the game, in turn order
    int n = 0;
    int passes = -1;
    int knocker = -1;
    int lived = 0;
    int round = 0;
    bool started = false;
    bool fire = true, newMiddles = true, online = false, lowestAbove20 = false;

    float Value(int seat) const { return HandValue(hands[static_cast<std::size_t>(seat)], fire); }

    void NewMiddle(Rng& r) {
        if (reshuffled && deckN == 0) return;
        int replace = 3;
        if (reshuffled && deckN < 3) replace = deckN;
        passes = -1;
        for (int p = 0; p < replace; ++p)
            used[static_cast<std::size_t>(usedN++)] = mid[static_cast<std::size_t>(p)];
        if (!reshuffled && deckN <= 3) {
            for (int i = 0; i < deckN; ++i)
                used[static_cast<std::size_t>(usedN++)] = deck[static_cast<std::size_t>(i)];
            deck = used;
            deckN = usedN;
            usedN = 0;
            reshuffled = true;
            Shuffle(deck, deckN, r);
        }
        for (int p = 0; p < replace && deckN > 0; ++p)
            mid[static_cast<std::size_t>(p)] = deck[static_cast<std::size_t>(--deckN)];
    }

    // The seats that lose a life at the round's end, as a bit mask.
    unsigned Losers() const {
        float v[kSeats] = {};
        float hi = -1, lo = 99;
        for (int i = 0; i < n; ++i) {
            const int s = order[static_cast<std::size_t>(i)];
            v[s] = Value(s);
            hi = std::max(hi, v[s]);
            lo = std::min(lo, v[s]);
        }
        unsigned out = 0;
        if (fire && hi >= 33.0f) {
            for (int i = 0; i < n; ++i)
                if (v[order[static_cast<std::size_t>(i)]] < 33.0f)
                    out |= 1u << order[static_cast<std::size_t>(i)];
            return out;
        }
        if (lowestAbove20) {
            float above = 99;
            for (int i = 0; i < n; ++i) {
                const float x = v[order[static_cast<std::size_t>(i)]];
                if (x > 20 && x < above) above = x;
            }
            for (int i = 0; i < n; ++i) {
                const int s = order[static_cast<std::size_t>(i)];
                if ((v[s] <= 20 || v[s] == above) && v[s] < hi) out |= 1u << s;
            }
            return out;
        }
        for (int i = 0; i < n; ++i) {
            const int s = order[static_cast<std::size_t>(i)];
            if (v[s] == lo) out |= 1u << s;
        }
        return out;
    }

    // Plays from the turn of order[cur], whose action is `first`.
    unsigned Play(int cur, Choice c, int cap, Rng& r) {
        for (int turn = 0; turn < cap; ++turn) {
            const int seat = order[static_cast<std::size_t>(cur)];
            Hand& h = hands[static_cast<std::size_t>(seat)];
            if (turn > 0)
                c = NormalChoice({h, mid, !started, knocker != -1, passes, lived, round, fire});
            switch (c.move) {
            case Move::ThirtyOne:
                return Losers();
            case Move::ExchangeAll:
                std::swap(h, mid);
                started = true;
                passes = -1;
                if (Value(seat) >= 31) return Losers();
                break;
            case Move::Exchange:
                std::swap(h[static_cast<std::size_t>(c.own)], mid[static_cast<std::size_t>(c.mid)]);
                passes = -1;
                if (Value(seat) >= 31) return Losers();
                break;
            case Move::Knock:
                if (knocker == -1) {
                    knocker = seat;
                    passes = -1;
                } else if (started) {
                    ++passes;
                }
                break;
            case Move::Pass:
                if (started) ++passes;
                break;
            }
            started = true;
            cur = cur + 1 == n ? 0 : cur + 1;
            if (order[static_cast<std::size_t>(cur)] == knocker) return Losers();
            if (passes == lived - 1 && (newMiddles || online)) {
                if (online && reshuffled && deckN == 0) return Losers();
                NewMiddle(r);
            }
        }
        return Losers();
    }
};

// Would a seat holding `now` after its last turn have played that turn as it was seen, by the
// Normal procedure? The hand before the turn is `now` with the exchange undone; its slot order is
// unknown, so an exchange counts when any order gives the card seen given.
bool PlaysAsSeen(const SeenTurn& t, const Hand& now, bool fire) {
    Hand before = now;
    if (t.move == Move::Exchange) {
        for (auto& c : before)
            if (c >= 0 && (t.took & Bit(c))) c = std::countr_zero(t.gave);
    }
    const auto choose = [&](const Hand& h) {
        return NormalChoice({h, t.mid, false, t.knocked, t.passes, t.lived, t.round, fire});
    };
    switch (t.move) {
    case Move::Pass:
    case Move::Knock:
        return choose(before).move == t.move;
    case Move::Exchange:
        for (int r = 0; r < 3; ++r) {
            const Hand h{before[static_cast<std::size_t>(r)],
                         before[static_cast<std::size_t>((r + 1) % 3)],
                         before[static_cast<std::size_t>((r + 2) % 3)]};
            const Choice c = choose(h);
            if (c.move == Move::Exchange && (t.gave & Bit(h[static_cast<std::size_t>(c.own)])) &&
                (t.took & Bit(t.mid[static_cast<std::size_t>(c.mid)])))
                return true;
        }
        return false;
    default:
        return true;
    }
}

// The hand before an exchange seen in that turn.
Hand Undo(const SeenTurn& t, Hand h) {
    for (auto& c : h)
        if (c >= 0 && (t.took & Bit(c))) c = std::countr_zero(t.gave);
    return h;
}

bool Judged(const SeenTurn& t) {
    return t.known && (t.move == Move::Pass || t.move == Move::Knock || t.move == Move::Exchange);
}

// The seat's last turns, the latest first, back to the last one whose hand is not fully known.
bool PlaysAsSeenLately(const SeenTurn& last, const std::array<SeenTurn, kEarlierTurns>& earlier,
                       Hand h, bool fire) {
    if (!Judged(last)) return true;
    if (!PlaysAsSeen(last, h, fire)) return false;
    if (last.move == Move::Exchange) h = Undo(last, h);
    for (const SeenTurn& t : earlier) {
        if (!Judged(t)) return true;
        if (!PlaysAsSeen(t, h, fire)) return false;
        if (t.move == Move::Exchange) h = Undo(t, h);
    }
    return true;
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

} // namespace

std::uint64_t ObservationHash(const Observation& o) {
    std::uint64_t h = 0x6D69727661C0FFEEull;
    for (int c : o.hand)
        h = Mix(h, static_cast<std::uint64_t>(c + 1));
    for (int c : o.mid)
        h = Mix(h, static_cast<std::uint64_t>(c + 1));
    for (int l : o.lives)
        h = Mix(h, static_cast<std::uint64_t>(l + 2));
    for (CardSet s : o.held)
        h = Mix(h, s);
    const int flags = (o.first_turn ? 1 : 0) | (o.fire ? 2 : 0) | (o.new_middles ? 4 : 0) |
                      (o.lowest_above_20 ? 8 : 0) | (o.online ? 16 : 0) | (o.reshuffled ? 32 : 0);
    for (int v : {o.me, o.knocker, o.passes, o.lived, o.round, o.deck_left, flags})
        h = Mix(h, static_cast<std::uint64_t>(v + 2));
    const auto turn = [&h](const SeenTurn& t) {
        h = Mix(h,
                (t.known ? 1u : 0u) | (t.knocked ? 4u : 0u) | static_cast<unsigned>(t.move) << 3);
        for (int c : t.mid)
            h = Mix(h, static_cast<std::uint64_t>(c + 1));
        for (int v : {t.passes, t.lived, t.round})
            h = Mix(h, static_cast<std::uint64_t>(v + 2));
        h = Mix(h, (static_cast<std::uint64_t>(t.took) << 32) | t.gave);
    };
    for (std::size_t s = 0; s < kSeats; ++s) {
        h = Mix(h, o.computer[s] ? 2u : 0u);
        turn(o.last[s]);
        for (const SeenTurn& t : o.earlier[s])
            turn(t);
    }
    return Mix(h, o.gone);
}

Choice StrongChoice(const Observation& o, const StrongSearch& search) {
    if (!o.first_turn && HandValue(o.hand, o.fire) >= 31) return Choice::Of(Move::ThirtyOne);

    // Once no new middle can come and everybody has passed a whole circle, only a knock ends the
    // round: this seat gives it rather than keep the table waiting for ever.
    if (o.Stalled()) return Choice::Of(Move::Knock);

    std::array<Choice, 12> cands{};
    int nc = 0;
    if (o.first_turn) {
        cands[nc++] = Choice::Of(Move::Pass);
        cands[nc++] = Choice::Of(Move::ExchangeAll);
    } else {
        // Only exchanges that raise the hand: swapping cards of equal worth back and forth (to
        // keep a round from ending that this seat would lose) would hold up the table for ever.
        const float now = HandValue(o.hand, o.fire);
        const auto add = [&](Choice c) {
            for (int i = 0; i < nc; ++i)
                if (cands[static_cast<std::size_t>(i)] == c) return;
            Hand after = o.hand;
            if (c.move == Move::ExchangeAll) after = o.mid;
            if (c.move == Move::Exchange)
                after[static_cast<std::size_t>(c.own)] = o.mid[static_cast<std::size_t>(c.mid)];
            if ((c.move == Move::ExchangeAll || c.move == Move::Exchange) &&
                HandValue(after, o.fire) <= now)
                return;
            cands[static_cast<std::size_t>(nc++)] = c;
        };
        add(NormalChoice(o.Turn()));
        add(Choice::Of(Move::Pass));
        if (o.knocker == -1) add(Choice::Of(Move::Knock));
        add(Choice::Of(Move::ExchangeAll));
        for (int own = 0; own < 3; ++own)
            for (int m = 0; m < 3; ++m)
                add(Choice::Swap(own, m));
    }

    Model base;
    for (int s = 0; s < kSeats; ++s)
        if (o.lives[static_cast<std::size_t>(s)] >= 0 || s == o.me)
            base.order[static_cast<std::size_t>(base.n++)] = s;
    int me = 0;
    for (int i = 0; i < base.n; ++i)
        if (base.order[static_cast<std::size_t>(i)] == o.me) me = i;
    base.passes = o.passes;
    base.knocker = o.knocker;
    base.lived = o.lived;
    base.round = o.round;
    base.started = !o.first_turn;
    base.fire = o.fire;
    base.newMiddles = o.new_middles;
    base.online = o.online;
    base.lowestAbove20 = o.lowest_above_20;
    base.reshuffled = o.reshuffled;
    base.hands[static_cast<std::size_t>(o.me)] = o.hand;

    std::array<int, 32> pool{};
    int poolN = 0;
    for (CardSet u = o.Unseen(); u != 0; u &= u - 1)
        pool[static_cast<std::size_t>(poolN++)] = std::countr_zero(u);
    std::array<int, 32> goneCards{};
    int goneN = 0;
    for (CardSet g = o.gone; g != 0; g &= g - 1)
        goneCards[static_cast<std::size_t>(goneN++)] = std::countr_zero(g);

    // Surviving the round counts most; a life the others lose counts a little.
    const auto utility = [&o](unsigned losers) {
        double u = 0;
        for (int s = 0; s < kSeats; ++s) {
            if (!(losers & (1u << s))) continue;
            const bool last = o.lives[static_cast<std::size_t>(s)] == 0;
            if (s == o.me)
                u -= last ? 2.0 : 1.0;
            else
                u += last ? 0.2 : 0.12;
        }
        return u;
    };

    constexpr int kDraws = 24;
    std::array<double, 12> total{};
    Rng rng{ObservationHash(o)};
    for (int k = 0; k < search.samples; ++k) {
        Model m = base;
        auto p = pool;
        Shuffle(p, poolN, rng);
        int next = 0;
        for (int i = 0; i < m.n; ++i) {
            const int s = m.order[static_cast<std::size_t>(i)];
            if (s == o.me) continue;
            Hand& h = m.hands[static_cast<std::size_t>(s)];
            int filled = 0;
            for (CardSet known = o.held[static_cast<std::size_t>(s)]; known != 0 && filled < 3;
                 known &= known - 1)
                h[static_cast<std::size_t>(filled++)] = std::countr_zero(known);
            const int known = filled;
            const SeenTurn& seen = o.last[static_cast<std::size_t>(s)];
            const bool judge = o.computer[static_cast<std::size_t>(s)] && Judged(seen);
            // A computer seat plays by a known procedure: its hand should explain its last turn.
            // A few draws are tried; the last one stays when none does.
            for (int attempt = 0; attempt < (judge ? kDraws : 1); ++attempt) {
                filled = known;
                for (int j = next; filled < 3 && j < poolN; ++j) {
                    const int pick = j + rng.Below(poolN - j);
                    std::swap(p[static_cast<std::size_t>(j)], p[static_cast<std::size_t>(pick)]);
                    h[static_cast<std::size_t>(filled++)] = p[static_cast<std::size_t>(j)];
                }
                if (!judge || filled < 3 ||
                    PlaysAsSeenLately(seen, o.earlier[static_cast<std::size_t>(s)], h, o.fire))
                    break;
            }
            next += filled - known;
            while (filled < 3)
                h[static_cast<std::size_t>(filled++)] = o.hand[0]; // never: no cards left
        }
        m.mid = o.mid;
        if (o.first_turn)
            for (auto& c : m.mid)
                c = next < poolN ? p[static_cast<std::size_t>(next++)] : o.hand[0];
        const int rest = poolN - next;
        const int onStack = std::min(rest, std::max(o.deck_left, 0));
        for (int i = 0; i < onStack; ++i)
            m.deck[static_cast<std::size_t>(m.deckN++)] = p[static_cast<std::size_t>(next++)];
        while (next < poolN)
            m.used[static_cast<std::size_t>(m.usedN++)] = p[static_cast<std::size_t>(next++)];
        for (int i = 0; i < goneN && m.usedN < 32; ++i)
            m.used[static_cast<std::size_t>(m.usedN++)] = goneCards[static_cast<std::size_t>(i)];

        const std::uint64_t playSeed = rng.Next();
        for (int c = 0; c < nc; ++c) {
            Model play = m;
            Rng r{playSeed};
            total[static_cast<std::size_t>(c)] +=
                utility(play.Play(me, cands[static_cast<std::size_t>(c)], search.turn_cap, r));
        }
    }
    // Ties keep the earlier candidate: the Normal choice first when it is one.
    int best = 0;
    for (int c = 1; c < nc; ++c)
        if (total[static_cast<std::size_t>(c)] > total[static_cast<std::size_t>(best)] + 1e-9)
            best = c;
    return cands[static_cast<std::size_t>(best)];
}

} // namespace ki
