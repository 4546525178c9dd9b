// The computer player's decision, one case per line: the hand, the middle and the counters it
// starts from, the action it takes and how hand and middle lie afterwards.
#include "players_fixture.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

enum class Act { EndRound, ExchangeAll, Exchange, Knock, Pass, KeepCards };

std::ostream& operator<<(std::ostream& os, Act a) {
    constexpr const char* names[] = {"end round", "exchange all", "exchange",
                                     "knock",     "pass",         "keep cards"};
    return os << names[static_cast<int>(a)];
}

using Three = std::array<int, 3>;

// Counters of the table; the defaults are a running round of four players.
struct Counters {
    bool started = true;
    int round = 0;
    int inRow = -1;
    int tapped = -1;
    int lived = 4;
    const char* feuer = "1";
};

struct Case {
    const char* what;
    Three hand;
    Three mid;
    Act act;
    Three handAfter;
    Three midAfter;
    Counters counters;
};

// Card indexes: suit = index mod 4 + 1; 0-3 rank 6, 4-7 rank 7, 8-11 rank 5 (10 points each),
// 12-15 aces, 16-19 rank 4 (10), 20-23 nines, 24-27 eights, 28-31 sevens.
// clang-format off
const Case kCases[] = {
    // 31 or more ends the round before anything else, even with a middle worth 31.
    {"ace and two tens of one suit",
     {0, 16, 12}, {1, 5, 13}, Act::EndRound, {0, 16, 12}, {1, 5, 13}, {}},
    {"three aces under the fire rule",
     {12, 13, 14}, {0, 5, 10}, Act::EndRound, {12, 13, 14}, {0, 5, 10}, {}},
    {"three aces without the fire rule knock",
     {12, 13, 14}, {0, 5, 10}, Act::Knock, {12, 13, 14}, {0, 5, 10}, {.feuer = "0"}},
    // Three of a rank against three of a rank: the higher rank code wins.
    {"sevens take the nines",
     {28, 29, 30}, {20, 21, 22}, Act::ExchangeAll, {20, 21, 22}, {28, 29, 30}, {}},
    {"nines keep against sevens and knock",
     {20, 21, 22}, {28, 29, 30}, Act::Knock, {20, 21, 22}, {28, 29, 30}, {}},
    {"three of a rank passes from round 9 on",
     {20, 21, 22}, {28, 29, 30}, Act::Pass, {20, 21, 22}, {28, 29, 30}, {.round = 9}},
    {"three of a rank still knocks in round 8",
     {20, 21, 22}, {28, 29, 30}, Act::Knock, {20, 21, 22}, {28, 29, 30}, {.round = 8}},
    {"a middle of three of a rank beats a pair",
     {28, 24, 17}, {0, 1, 2}, Act::ExchangeAll, {0, 1, 2}, {28, 24, 17}, {}},
    // The whole middle.
    {"a middle worth 31 is taken whole",
     {28, 25, 22}, {1, 5, 13}, Act::ExchangeAll, {1, 5, 13}, {28, 25, 22}, {}},
    {"a better middle suit is taken whole",
     {28, 24, 17}, {3, 7, 11}, Act::ExchangeAll, {3, 7, 11}, {28, 24, 17}, {}},
    {"three suits and a middle of none of them: the middle is worth more",
     {28, 25, 22}, {3, 7, 11}, Act::ExchangeAll, {3, 7, 11}, {28, 25, 22}, {}},
    // Completing a pair of a suit.
    {"the odd card goes for the best card of the pair's suit",
     {28, 24, 17}, {20, 21, 26}, Act::Exchange, {28, 24, 20}, {17, 21, 26}, {}},
    {"the odd card in the first slot goes",
     {17, 28, 24}, {20, 21, 26}, Act::Exchange, {20, 28, 24}, {17, 21, 26}, {}},
    {"a tie between middle cards keeps the earlier, and 31 is reached",
     {12, 16, 17}, {4, 8, 25}, Act::Exchange, {12, 16, 4}, {17, 8, 25}, {}},
    {"one suit: the unique lowest card goes for a better one",
     {28, 24, 20}, {16, 21, 25}, Act::Exchange, {16, 24, 20}, {28, 21, 25}, {}},
    {"one suit of three tens: a tie for the lowest keeps all and knocks",
     {0, 4, 8}, {12, 21, 26}, Act::Knock, {0, 4, 8}, {12, 21, 26}, {}},
    {"one suit: a middle card no better than the lowest is not taken",
     {24, 20, 0}, {28, 1, 6}, Act::Pass, {24, 20, 0}, {28, 1, 6}, {}},
    // Completing a pair of a rank.
    {"an ace for two tens beats the rank pair",
     {0, 16, 1}, {12, 2, 25}, Act::Exchange, {0, 16, 12}, {1, 2, 25}, {}},
    {"an ace without two tens of its suit: the rank pair is completed",
     {0, 1, 24}, {12, 2, 27}, Act::Exchange, {0, 1, 2}, {12, 24, 27}, {}},
    {"the rank pair is completed even from a better middle suit",
     {28, 29, 24}, {30, 2, 6}, Act::Exchange, {28, 29, 30}, {24, 2, 6}, {}},
    // Knocking on one suit.
    {"one suit of 28 knocks",
     {12, 24, 20}, {1, 6, 27}, Act::Knock, {12, 24, 20}, {1, 6, 27}, {}},
    {"one suit of 29 knocks",
     {0, 4, 20}, {1, 6, 27}, Act::Knock, {0, 4, 20}, {1, 6, 27}, {}},
    {"one suit of 27 knocks after the others passed in a row",
     {0, 20, 24}, {1, 6, 27}, Act::Knock, {0, 20, 24}, {1, 6, 27}, {.inRow = 2}},
    {"one suit of 27 passes one pass short",
     {0, 20, 24}, {1, 6, 27}, Act::Pass, {0, 20, 24}, {1, 6, 27}, {.inRow = 1}},
    {"one suit of 27 with two players left knocks after one pass",
     {0, 20, 24}, {1, 6, 27}, Act::Knock, {0, 20, 24}, {1, 6, 27}, {.inRow = 0, .lived = 2}},
    {"one suit of 27 with two players left waits for a pass",
     {0, 20, 24}, {1, 6, 27}, Act::Pass, {0, 20, 24}, {1, 6, 27}, {.lived = 2}},
    {"one suit of 26 never knocks",
     {0, 20, 28}, {1, 6, 27}, Act::Pass, {0, 20, 28}, {1, 6, 27}, {.inRow = 3}},
    {"a knock after somebody knocked is a pass",
     {12, 24, 20}, {1, 6, 27}, Act::Pass, {12, 24, 20}, {1, 6, 27}, {.tapped = 2}},
    // The round counter in the one-suit rule.
    {"30 knocks in any round",
     {0, 4, 8}, {12, 21, 26}, Act::Knock, {0, 4, 8}, {12, 21, 26}, {.round = 100}},
    {"28 in round 2 waits for passes",
     {12, 24, 20}, {1, 6, 27}, Act::Pass, {12, 24, 20}, {1, 6, 27}, {.round = 2}},
    {"28 in round 2 knocks after passes",
     {12, 24, 20}, {1, 6, 27}, Act::Knock, {12, 24, 20}, {1, 6, 27}, {.round = 2, .inRow = 2}},
    {"29 in round 3 knocks",
     {0, 4, 20}, {1, 6, 27}, Act::Knock, {0, 4, 20}, {1, 6, 27}, {.round = 3}},
    {"29 in round 4 waits for passes",
     {0, 4, 20}, {1, 6, 27}, Act::Pass, {0, 4, 20}, {1, 6, 27}, {.round = 4}},
    {"29 in round 9 knocks after passes",
     {0, 4, 20}, {1, 6, 27}, Act::Knock, {0, 4, 20}, {1, 6, 27}, {.round = 9, .inRow = 2}},
    {"29 in round 10 passes",
     {0, 4, 20}, {1, 6, 27}, Act::Pass, {0, 4, 20}, {1, 6, 27}, {.round = 10, .inRow = 2}},
    {"28 in round 5 passes after passes",
     {12, 24, 20}, {1, 6, 27}, Act::Pass, {12, 24, 20}, {1, 6, 27}, {.round = 5, .inRow = 2}},
    // Three suits in hand.
    {"three suits: the best pair with a middle card, the lowest other card goes",
     {28, 25, 22}, {12, 1, 26}, Act::Exchange, {28, 12, 22}, {25, 1, 26}, {}},
    {"three suits: a tie for the card to give keeps the earlier slot",
     {4, 1, 10}, {21, 31, 12}, Act::Exchange, {4, 12, 10}, {21, 31, 1}, {}},
    // The first turn of a round.
    {"first turn below 16 takes the other stack",
     {28, 25, 22}, {0, 5, 10}, Act::ExchangeAll, {0, 5, 10}, {28, 25, 22}, {.started = false}},
    {"first turn with 15 takes the other stack",
     {28, 24, 25}, {0, 5, 10}, Act::ExchangeAll, {0, 5, 10}, {28, 24, 25}, {.started = false}},
    {"first turn with exactly 16 keeps the cards",
     {28, 20, 25}, {0, 5, 10}, Act::KeepCards, {28, 20, 25}, {0, 5, 10}, {.started = false}},
};
// clang-format on

Act Observed(const PlayersTable& f, const PlayerKI& k) {
    if (f.Knocked()) return Act::Knock;
    if (f.Passed()) return k.Tasknumber == 2 && k.hasExchangeAllCards ? Act::KeepCards : Act::Pass;
    if (k.Tasknumber == 1) return k.hasExchangeAllCards ? Act::ExchangeAll : Act::Exchange;
    return Act::EndRound;
}

} // namespace

TEST(ComputerDecision, EachCaseTakesItsAction) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Counters& n = c.counters;
        PlayersTable f({.feuer = n.feuer});
        main& t = *f.t;
        t.playerturnnumber = 1;
        t.GameHasStarted = n.started;
        t.Round = n.round;
        t.Playerinrowhaswipe = n.inRow;
        t.TappedPlayer = n.tapped;
        t.PlayerLived = n.lived;
        f.KiHand(1, c.hand);
        f.Middle(c.mid);
        PlayerKI& k = f.Ki(1);

        k.DoSomething();

        EXPECT_EQ(Observed(f, k), c.act);
        EXPECT_TRUE(k.hasDosomething);
        EXPECT_EQ(f.KiHandNow(1), c.handAfter);
        EXPECT_EQ(f.MiddleNow(), c.midAfter);
        if (c.act == Act::Exchange) {
            // The given card is the one that left the hand.
            int given = -1;
            for (int h : c.hand)
                if (h != c.handAfter[0] && h != c.handAfter[1] && h != c.handAfter[2]) given = h;
            EXPECT_EQ(k.Mycardtoscwisch, given);
        }
        EXPECT_EQ(t.GameHasStarted, n.started || c.act == Act::ExchangeAll);
        if (c.act == Act::EndRound) {
            EXPECT_TRUE(f.eng.run_until([&] { return f.seen.roundEnds > 0; }, 10'000));
            // The round ended without a card of this player moving.
            for (const auto& [card, when] : f.seen.moves)
                EXPECT_TRUE(card != c.hand[0] && card != c.hand[1] && card != c.hand[2]) << card;
        }
    }
}

TEST(ComputerDecision, EvaluationsOfHandAndMiddle) {
    PlayersTable f;
    PlayerKI& k = f.Ki(1);
    struct Row {
        Three cards;
        int suitValue;
    };
    // One suit sums all three, else the first pair of a suit in the order (x,y), (x,z), (y,z);
    // three of a rank and single cards count nothing.
    const Row rows[] = {{{12, 16, 0}, 31},  {{12, 17, 24}, 19}, {{0, 5, 9}, 20},
                        {{28, 29, 30}, -1}, {{28, 25, 22}, -1}, {{24, 28, 21}, 15}};
    for (const Row& r : rows) {
        f.KiHand(1, r.cards);
        f.Middle(r.cards);
        EXPECT_EQ(k.mypoints(), r.suitValue);
        EXPECT_EQ(k.midpoints(), r.suitValue);
    }
    k.Card1 = -1;
    EXPECT_EQ(k.GetPoints(), 0.0f);
}
