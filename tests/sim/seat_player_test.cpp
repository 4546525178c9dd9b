// The scripted seat 0's rule, decision by decision, on the table's own hand value.
#include "tools/sim/seat_player.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

// A small deck for the cases, so that each reads as its points: card c has suit c / 8 and points
// 7 + c % 8, at most 11.
float Value(int a, int b, int c) {
    auto suit = [](int x) { return x / 8; };
    auto pts = [](int x) { return std::min(7 + x % 8, 11); };
    // Cards 0, 1 and 8 have 7, 8 and 7 points; only the first two share a suit, so the hand is
    // worth 15.
    if (suit(a) == suit(b) && suit(b) == suit(c))
        return static_cast<float>(pts(a) + pts(b) + pts(c));
    // Once three of a suit is ruled out, at most one pair can match, so the order of these checks
    // does not matter.
    if (suit(a) == suit(b)) return static_cast<float>(pts(a) + pts(b));
    if (suit(a) == suit(c)) return static_cast<float>(pts(a) + pts(c));
    if (suit(b) == suit(c)) return static_cast<float>(pts(b) + pts(c));
    return static_cast<float>(std::max({pts(a), pts(b), pts(c)}));
}

// own and mid are positions 0 to 2 in the hand and the middle. They stay -1 for every action but
// Exchange, and Decide must return -1 there too.
struct Case {
    const char* what;
    sim::TurnView view;
    sim::Action action;
    int own = -1, mid = -1;
};

// The defaults describe a later turn at a table of three, with no knock and no unchanged turns, so
// a case names only what differs.
sim::TurnView View(std::array<int, 3> hand, std::array<int, 3> mid, bool first = false,
                   bool knocked = false, int unchanged = 0, int seats = 3) {
    return {hand, mid, first, knocked, unchanged, seats};
}

class SeatRule : public ::testing::TestWithParam<Case> {};

TEST_P(SeatRule, Decides) {
    const Case& c = GetParam();
    const sim::Choice got = sim::SeatPlayer::Decide(c.view, Value);
    EXPECT_EQ(got.action, c.action) << c.what;
    EXPECT_EQ(got.own, c.own) << c.what;
    EXPECT_EQ(got.mid, c.mid) << c.what;
}

// The numbers come from Value. {1, 2, 3} is 8 + 9 + 10 = 27 and knocks, while {2, 3, 4} is 30 and
// still passes on the first turn. After a full circle without change the seat knocks even though
// swapping 0 for 1 or the like could lift its 7 points. In the tie case the hand is worth 21, and
// taking card 11 for card 3 gives 10 + 11 = 21 again, so it passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeatRule,
    ::testing::Values(
        Case{"first turn: a better middle is taken whole", View({0, 8, 16}, {5, 6, 7}, true),
             sim::Action::ExchangeAll},
        Case{"first turn: a worse middle is left", View({2, 3, 8}, {0, 8, 16}, true),
             sim::Action::Pass},
        Case{"first turn never knocks, even at 26", View({2, 3, 4}, {0, 8, 16}, true),
             sim::Action::Pass},
        Case{"26 or more knocks", View({1, 2, 3}, {0, 9, 17}), sim::Action::Knock},
        Case{"a whole circle without change knocks",
             View({0, 8, 16}, {1, 9, 17}, false, false, 3, 3), sim::Action::Knock},
        Case{"less than a circle does not", View({3, 4, 12}, {24, 25, 17}, false, false, 2, 3),
             sim::Action::Pass},
        Case{"after a knock it plays on", View({1, 2, 3}, {24, 25, 17}, false, true),
             sim::Action::Pass},
        Case{"the best single exchange", View({0, 1, 8}, {2, 16, 24}), sim::Action::Exchange, 2, 0},
        Case{"the middle whole when it beats any single exchange", View({0, 8, 16}, {5, 6, 7}),
             sim::Action::ExchangeAll},
        Case{"an exchange that only ties passes", View({3, 4, 12}, {11, 24, 25}),
             sim::Action::Pass},
        Case{"31 ends the round", View({5, 6, 7}, {0, 8, 16}), sim::Action::ThirtyOne}),
    [](const auto& p) {
        // GoogleTest allows only letters, digits and underscores in a parameter's name, so spaces
        // and punctuation are replaced; two texts must not become equal by this. The cast is
        // needed because isalnum is undefined for negative char values.
        std::string n = p.param.what;
        std::replace_if(
            n.begin(), n.end(),
            [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

TEST(SeatTaps, AreTheSceneButtons) {
    using sim::Action;
    // Positions count from 0 and the buttons from 1, so own 1 and mid 2 become MyCard2 and
    // MidCard3, the own card first.
    EXPECT_EQ(sim::SeatPlayer::Taps({Action::Exchange, 1, 2}),
              (std::vector<std::string>{"MyCard2", "MidCard3"}));
    EXPECT_EQ(sim::SeatPlayer::Taps({Action::ExchangeAll}),
              std::vector<std::string>{"AlleTauschenButton"});
    EXPECT_EQ(sim::SeatPlayer::Taps({Action::Pass}), std::vector<std::string>{"SchiebenButton"});
    EXPECT_EQ(sim::SeatPlayer::Taps({Action::Knock}), std::vector<std::string>{"KlopfenButton"});
    EXPECT_TRUE(sim::SeatPlayer::Taps({Action::ThirtyOne}).empty());
}

} // namespace
