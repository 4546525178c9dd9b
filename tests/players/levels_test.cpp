// The computer levels: Normal as a pure function is the table's own procedure; Strong decides
// from what it could see and nothing else; Easy never makes an absurd move.
#include "players/levels/levels.hpp"
#include "players/levels/observe.hpp"
#include "players_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

using Three = std::array<int, 3>;

// Six different table indexes: a hand and a middle.
std::array<int, 6> SixCards(std::mt19937& rng) {
    std::array<int, 32> all{};
    std::iota(all.begin(), all.end(), 0);
    std::shuffle(all.begin(), all.end(), rng);
    return {all[0], all[1], all[2], all[3], all[4], all[5]};
}

struct Counters {
    bool started;
    int inRow;
    int tapped;
    int lived;
    const char* feuer;
};

TEST(NormalLevel, PureProcedureChoosesAsTheTable) {
    std::mt19937 rng(7);
    for (int i = 0; i < 150; ++i) {
        const auto six = SixCards(rng);
        const Three hand{six[0], six[1], six[2]}, mid{six[3], six[4], six[5]};
        const Counters n{i % 10 != 0, static_cast<int>(rng() % 5) - 1, rng() % 4 == 0 ? 2 : -1,
                         2 + static_cast<int>(rng() % 3), rng() % 3 == 0 ? "0" : "1"};
        SCOPED_TRACE(::testing::Message() << "case " << i);
        PlayersTable f({.feuer = n.feuer});
        main& t = *f.t;
        t.playerturnnumber = 1;
        t.GameHasStarted = n.started;
        t.Playerinrowhaswipe = n.inRow;
        t.TappedPlayer = n.tapped;
        t.PlayerLived = n.lived;
        f.KiHand(1, hand);
        f.Middle(mid);
        PlayerKI& k = f.Ki(1);
        ASSERT_EQ(k.Level, ki::Level::Normal);
        const ki::Choice c = ki::NormalChoice(ki::Observe(t, k).Turn());

        k.DoSomething();

        Three handAfter = hand, midAfter = mid;
        if (c.move == ki::Move::ExchangeAll) std::swap(handAfter, midAfter);
        if (c.move == ki::Move::Exchange)
            std::swap(handAfter[static_cast<std::size_t>(c.own)],
                      midAfter[static_cast<std::size_t>(c.mid)]);
        EXPECT_EQ(f.KiHandNow(1), handAfter) << ki::MoveName(c.move);
        EXPECT_EQ(f.MiddleNow(), midAfter) << ki::MoveName(c.move);
        const bool keep = !n.started && c.move == ki::Move::Pass;
        EXPECT_EQ(f.Knocked(), c.move == ki::Move::Knock);
        EXPECT_EQ(f.Passed(), c.move == ki::Move::Pass || keep);
    }
}

// Two tables alike in everything seat 1 can see: its hand, the middle, the counters. The other
// hands and the stack differ.
struct HiddenCase {
    Three hand;
    Three mid;
    bool started;
};

TEST(StrongLevel, SameObservationSameChoiceWhateverTheHiddenCards) {
    const HiddenCase cases[] = {
        {{28, 24, 17}, {20, 21, 26}, true}, {{0, 4, 20}, {1, 6, 27}, true},
        {{28, 25, 22}, {12, 1, 26}, true},  {{29, 30, 5}, {2, 7, 11}, true},
        {{28, 25, 22}, {0, 5, 10}, false},  {{16, 20, 3}, {31, 14, 9}, true},
    };
    for (const HiddenCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hand[0] << "," << c.hand[1] << "," << c.hand[2]);
        std::vector<int> rest;
        for (int x = 0; x < 32; ++x)
            if (std::find(c.hand.begin(), c.hand.end(), x) == c.hand.end() &&
                std::find(c.mid.begin(), c.mid.end(), x) == c.mid.end())
                rest.push_back(x);
        std::optional<ki::Observation> first;
        std::optional<std::pair<Three, Three>> firstAfter;
        for (unsigned deal = 0; deal < 3; ++deal) {
            std::mt19937 rng(100 + deal);
            std::shuffle(rest.begin(), rest.end(), rng);
            PlayersTable f;
            main& t = *f.t;
            t.playerturnnumber = 1;
            t.GameHasStarted = c.started;
            f.KiHand(1, c.hand);
            f.Middle(c.mid);
            f.KiHand(2, {rest[0], rest[1], rest[2]});
            f.KiHand(3, {rest[3], rest[4], rest[5]});
            f.HumanHand({rest[6], rest[7], rest[8]});
            // What the hidden table indexes show changes too: the stack holds other cards.
            for (std::size_t j = 9; j + 1 < rest.size(); j += 2) {
                const auto a = static_cast<std::size_t>(rest[j]),
                           b = static_cast<std::size_t>(rest[j + 1]);
                std::swap(t.CardTyp[a], t.CardTyp[b]);
                std::swap(t.CardColor[a], t.CardColor[b]);
                std::swap(t.CardPoints[a], t.CardPoints[b]);
            }
            PlayerKI& k = f.Ki(1);
            k.Level = ki::Level::Strong;
            const ki::Observation o = ki::Observe(t, k);
            if (!first) first = o;
            EXPECT_TRUE(o == *first) << "the observation shows something hidden";

            k.DoSomething();
            const std::pair<Three, Three> after{f.KiHandNow(1), f.MiddleNow()};
            if (!firstAfter) firstAfter = after;
            EXPECT_EQ(after, *firstAfter);
        }
    }
}

// Easy's choices over many hands: never worse by an exchange, never a knock below 21 or after
// somebody's knock, 31 never missed.
TEST(EasyLevel, NeverAnAbsurdMove) {
    std::mt19937 rng(3);
    int exchanges = 0, knocks = 0, passes = 0;
    for (int i = 0; i < 20000; ++i) {
        std::array<int, 32> all{};
        std::iota(all.begin(), all.end(), 0);
        std::shuffle(all.begin(), all.end(), rng);
        ki::Observation o;
        o.hand = {all[0], all[1], all[2]};
        o.mid = {all[3], all[4], all[5]};
        o.me = 1;
        o.lives = {3, 3, 2, 1, -1};
        o.lived = 4;
        o.knocker = rng() % 5 == 0 ? 2 : -1;
        o.passes = static_cast<int>(rng() % 4) - 1;
        o.fire = rng() % 2 == 0;
        o.deck_left = 20;
        const float own = ki::HandValue(o.hand, o.fire);
        float best = own;
        for (int s = 0; s < 3; ++s)
            for (int m = 0; m < 3; ++m) {
                ki::Hand h = o.hand;
                h[static_cast<std::size_t>(s)] = o.mid[static_cast<std::size_t>(m)];
                best = std::max(best, ki::HandValue(h, o.fire));
            }
        best = std::max(best, ki::HandValue(o.mid, o.fire));

        const ki::Choice c = ki::EasyChoice(o);
        SCOPED_TRACE(::testing::Message() << "case " << i << ": " << ki::MoveName(c.move));
        ki::Hand after = o.hand;
        if (c.move == ki::Move::ExchangeAll) after = o.mid;
        if (c.move == ki::Move::Exchange)
            after[static_cast<std::size_t>(c.own)] = o.mid[static_cast<std::size_t>(c.mid)];
        const float value = ki::HandValue(after, o.fire);
        if (own >= 31) {
            EXPECT_EQ(c.move, ki::Move::ThirtyOne);
            continue;
        }
        ASSERT_NE(c.move, ki::Move::ThirtyOne);
        if (c.move == ki::Move::Exchange || c.move == ki::Move::ExchangeAll) {
            ++exchanges;
            EXPECT_GT(value, own);
        }
        if (best >= 31) {
            EXPECT_GE(value, 31.0f);
        }
        if (c.move == ki::Move::Knock) {
            ++knocks;
            EXPECT_GE(own, 21.0f);
            EXPECT_EQ(o.knocker, -1);
        }
        if (c.move == ki::Move::Pass) ++passes;
        // The same observation gives the same choice.
        EXPECT_EQ(ki::EasyChoice(o), c);
    }
    // It plays: all three kinds of action occur.
    EXPECT_GT(exchanges, 1000);
    EXPECT_GT(knocks, 100);
    EXPECT_GT(passes, 1000);
}

// The public record: a card taken from the middle is known in the taker's hand until it comes
// back; a cleared middle is on the used pile; a new deal forgets everything.
TEST(PublicRecord, FollowsTheCardsSeenFaceUp) {
    ki::PublicRecord r;
    r.TurnStarts(1, {-1, -1, -1}, true);
    r.TurnStarts(2, {3, 4, 5}, false, {-1, 0, 4, 0}); // seat 1 took the face-down middle
    EXPECT_EQ(r.held[1], 0u);
    EXPECT_FALSE(r.last[1].known);
    r.TurnStarts(3, {3, 9, 5}, false, {-1, -1, 4, 0}); // seat 2 took 4, gave 9
    EXPECT_EQ(r.held[2], ki::Bit(4));
    EXPECT_TRUE(r.last[2].known);
    EXPECT_EQ(r.last[2].move, ki::Move::Exchange);
    EXPECT_EQ(r.last[2].took, ki::Bit(4));
    EXPECT_EQ(r.last[2].gave, ki::Bit(9));
    EXPECT_EQ(r.last[2].mid, (ki::Hand{3, 4, 5}));
    EXPECT_EQ(r.last[2].passes, 0);
    r.TurnStarts(0, {3, 4, 5}, false, {-1, -1, 4, 0}); // seat 3 took 9, gave 4 back
    EXPECT_EQ(r.held[2], 0u);
    EXPECT_EQ(r.held[3], ki::Bit(9));
    r.TurnStarts(1, {3, 4, 5}, false, {0, -1, 4, 0}); // seat 0 knocked
    EXPECT_EQ(r.last[0].move, ki::Move::Knock);
    r.TurnStarts(2, {3, 4, 5}, false, {0, 0, 4, 0}); // seat 1 passed after the knock
    EXPECT_EQ(r.last[1].move, ki::Move::Pass);
    EXPECT_TRUE(r.last[1].knocked);
    // Seat 2's turn before this one is kept behind its new one.
    EXPECT_EQ(r.earlier[2][0].move, ki::Move::Exchange);
    EXPECT_EQ(r.earlier[2][0].took, ki::Bit(4));
    EXPECT_FALSE(r.last[2].known);
    r.MiddleCleared({3, 4, 5}); // seat 2 passed, and a new middle comes
    EXPECT_EQ(r.last[2].move, ki::Move::Pass);
    r.TurnStarts(3, {20, 21, 22}, false, {0, -1, 4, 0});
    EXPECT_EQ(r.gone, ki::Bit(3) | ki::Bit(4) | ki::Bit(5));
    EXPECT_EQ(r.held[2], 0u) << "a cleared middle is nobody's";
    r.TurnStarts(0, {20, 21, 22}, false, {0, 0, 4, 0});
    EXPECT_EQ(r.last[3].move, ki::Move::Pass);
    r.TurnStarts(2, {-1, -1, -1}, true);
    EXPECT_EQ(r.gone, 0u);
    EXPECT_EQ(r.held[3], 0u);
    EXPECT_FALSE(r.last[2].known);
    EXPECT_FALSE(r.earlier[2][0].known);
}

TEST(Levels, ParsedByNameOrNumberAndStoredNumbersOutsideAreNormal) {
    EXPECT_EQ(ki::ParseLevel("strong"), ki::Level::Strong);
    EXPECT_EQ(ki::ParseLevel("Easy"), ki::Level::Easy);
    EXPECT_EQ(ki::ParseLevel("1"), ki::Level::Normal);
    EXPECT_EQ(ki::ParseLevel("hard"), std::nullopt);
    EXPECT_EQ(ki::LevelFromStored(7), ki::Level::Normal);
    EXPECT_EQ(ki::LevelFromStored(-1), ki::Level::Normal);
    EXPECT_EQ(ki::LevelFromStored(2), ki::Level::Strong);
}

} // namespace
