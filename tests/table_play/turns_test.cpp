/*
 * Runs whole tables on the engine's virtual clock with the turns played by the test, and checks
 * who plays next, how long the hand-over takes, how a knock ends the round and how a row of passes
 * renews the middle cards. Each case installs f.rec.play before Load(), sets the starting seat or
 * lives after it, and then runs the engine until the recorder has seen enough turns or
 * replacements.
 */
#include "tests/common/table_scene.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Clamped to what was recorded, so too few turns show up as a shorter list in the failure message
// instead of a read past the end.
std::vector<int> FirstTurns(const Recorder& r, std::size_t n) {
    return {r.turns.begin(),
            r.turns.begin() + static_cast<std::ptrdiff_t>(std::min(n, r.turns.size()))};
}

// Deals with every seat played by a passing stand-in; a hand of 31 would end the round at once,
// so the fixture's seeds are ones whose deals hold none.
void StartPassing(TableFixture& f, int playerstart = -1) {
    f.rec.play = PassTurn;
    f.Load();
    // A negative start keeps the seat the load has chosen.
    if (playerstart >= 0) f.table().Playerstart = playerstart;
}
} // namespace

TEST(Opening, SeatsRotateAndSkipPlayersWhoAreOut) {
    struct Case {
        int opponents;
        int out; // computer seat with lives -1, 0 for none
        std::vector<int> openings;
    };
    const std::vector<Case> cases = {
        {3, 0, {0, 1, 2, 3, 0, 1}},
        {3, 2, {0, 1, 3, 0, 1, 3}},
        {1, 0, {0, 1, 0, 1}},
        {4, 4, {0, 1, 2, 3, 0}},
    };
    for (const auto& c : cases) {
        TableFixture f(c.opponents);
        f.rec.play = [](main&, int) { return true; };
        f.Load();
        main& t = f.table();
        if (c.out) t.Player[static_cast<std::size_t>(c.out - 1)]->Lives = -1;
        std::vector<int> got;
        t.Playerstart = 0;
        for (std::size_t i = 0; i < c.openings.size(); ++i) {
            // Playerstart is set once before the loop, so the rotation comes from the calls
            // themselves. With seat 2 out of four the third call passes over it: 0, 1, 3, then
            // back to 0.
            t.ChooseFirstPlayer();
            got.push_back(t.playerturnnumber);
        }
        EXPECT_EQ(got, c.openings) << c.opponents << " opponents, seat " << c.out << " out";
    }
}

TEST(Turns, HandOverRunsInSeatOrderAndSkipsSeatsThatAreOut) {
    {
        TableFixture f(2);
        StartPassing(f, 1);
        ASSERT_TRUE(f.eng.run_until([&] { return f.rec.turns.size() >= 5; }, 60'000));
        EXPECT_EQ(FirstTurns(f.rec, 5), (std::vector<int>{1, 2, 0, 1, 2}));
    }
    {
        TableFixture f(2);
        f.rec.play = PassTurn;
        f.Load();
        // Player holds the computer seats from seat 1 on, so entry 1 is seat 2.
        f.table().Player[1]->Lives = -1;
        f.table().Playerstart = 1;
        ASSERT_TRUE(f.eng.run_until([&] { return f.rec.turns.size() >= 4; }, 60'000));
        EXPECT_EQ(FirstTurns(f.rec, 4), (std::vector<int>{1, 0, 1, 0}));
    }
}

TEST(Turns, HandOverWaitsAnimSpeedTimes1400Ms) {
    TableFixture f(2);
    StartPassing(f, 1);
    ASSERT_TRUE(f.eng.run_until([&] { return f.rec.turns.size() == 1; }, 10'000));
    const std::int64_t first = f.eng.now();
    // One millisecond short of the 700 ms hand-over, then exactly on it, so a delay wrong in
    // either direction fails.
    f.eng.run_for(699);
    EXPECT_EQ(f.rec.turns.size(), 1u);
    f.eng.run_for(1);
    EXPECT_EQ(f.rec.turns.size(), 2u);
    EXPECT_EQ(f.eng.now() - first, 700);
    EXPECT_TRUE(f.table().GameHasStarted);
}

TEST(Turns, AKnockEndsTheRoundWhenTheTurnComesBack) {
    TableFixture f(3);
    bool knocked = false;
    f.rec.play = [&](main& t, int seat) {
        if (seat == 2 && !knocked && t.GameHasStarted) {
            knocked = true;
            t.TappedPlayer = 2;
            // Clears the row of passes, so passes made before the knock do not count towards new
            // middle cards during the last lap.
            t.Playerinrowhaswipe = -1;
            t.NextPlayer(false);
            return true;
        }
        return PassTurn(t, seat);
    };
    f.Load();
    f.table().Playerstart = 1;
    ASSERT_TRUE(f.eng.run_until([&] { return knocked; }, 60'000));
    const std::size_t at = f.rec.turns.size();
    // Far longer than the three hand-overs still due, so a turn too many would be recorded as
    // well.
    f.eng.run_for(10'000);
    // After the knock at seat 2: 3, 0, 1 play once more, then the round is over.
    EXPECT_EQ(
        std::vector<int>(f.rec.turns.begin() + static_cast<std::ptrdiff_t>(at), f.rec.turns.end()),
        (std::vector<int>{3, 0, 1}));
    EXPECT_EQ(f.table().playerturnnumber, 2);
}

TEST(Turns, ARowOfPassesBringsNewMiddleCardsAndTheFirstPasserPlaysNext) {
    TableFixture f(4);
    StartPassing(f, 0);
    main& t = f.table();
    // The opening pass does not count: five more passes make the row of the five players.
    ASSERT_TRUE(f.eng.run_until([&] { return f.rec.newmids == 1; }, 60'000));
    EXPECT_EQ(FirstTurns(f.rec, 6), (std::vector<int>{0, 1, 2, 3, 4, 0}));
    // Five hands and the middle take 18 of the 32 cards, which leaves 14 with the top at index 13;
    // three drawn cards bring it to 10.
    EXPECT_EQ(t.Topcard, 10);
    EXPECT_EQ(t.Playerinrowhaswipe, -1);
    ASSERT_TRUE(f.eng.run_until([&] { return f.rec.turns.size() == 7; }, 10'000));
    EXPECT_EQ(f.rec.turns[6], 1) << "the seat after the last passer, who passed first in the row";
    EXPECT_EQ(t.UsedCardMixlist.size(), 3u);
    // The streamed front() is evaluated only when the check fails, so it is not called on an empty
    // list.
    EXPECT_TRUE(f.rec.faults.empty()) << f.rec.faults.front();
}

TEST(Turns, TheFifthReplacementReshufflesSeventeenCards) {
    TableFixture f(4);
    StartPassing(f, 0);
    main& t = f.table();
    std::vector<int> tops;
    ASSERT_TRUE(f.eng.run_until(
        [&] {
            // Notes the top once per replacement, and before the return value is worked out, so
            // the fifth one is still noted when the run stops.
            if (tops.size() < static_cast<std::size_t>(f.rec.newmids)) tops.push_back(t.Topcard);
            return f.rec.reshuffles == 1;
        },
        10 * 60'000));
    // At 1 just two cards are left, too few for three positions. The 15 cards that have lain in
    // the middle and these two make 17, so the new top is 16, and 13 after the draw.
    EXPECT_EQ(tops, (std::vector<int>{10, 7, 4, 1, 13}));
    EXPECT_EQ(f.rec.usedAtReshuffle, 17u);
    EXPECT_TRUE(t.NewMidCardMixed);
    EXPECT_EQ(t.Topcard, 13);
    // Let the replacement's moves finish; every card is still in exactly one place.
    f.eng.run_for(3000);
    EXPECT_TRUE(f.rec.faults.empty()) << f.rec.faults.front();
}

TEST(Turns, WithoutTheRuleTheMiddleStaysAndPassesGoOnCounting) {
    TableFixture f(2);
    settings::write(f.eng.store(), settings::keys::SCHIEBEN, "0");
    StartPassing(f, 0);
    ASSERT_TRUE(f.eng.run_until([&] { return f.rec.turns.size() >= 10; }, 60'000));
    EXPECT_EQ(f.rec.newmids, 0);
    // The bound is 2 for three players; the passes after the opening one run beyond it because no
    // replacement resets the count.
    EXPECT_GT(f.table().Playerinrowhaswipe, f.table().PlayerLived - 1);
}

TEST(Turns, AnExhaustedReshuffledPileLeavesTheMiddleAlone) {
    TableFixture f(1);
    StartPassing(f, 0);
    main& t = f.table();
    ASSERT_TRUE(f.eng.run_until([&] { return f.rec.turns.size() == 1; }, 10'000));
    t.NewMidCardMixed = true;
    t.Topcard = -1;
    const auto mid = std::array{t.midCard1, t.midCard2, t.midCard3};
    // A value that a replacement would reset to -1, so finding it unchanged shows that newmidcard
    // gave up before touching the row.
    t.Playerinrowhaswipe = 4;
    t.newmidcard();
    EXPECT_EQ((std::array{t.midCard1, t.midCard2, t.midCard3}), mid);
    EXPECT_EQ(t.Playerinrowhaswipe, 4);
    EXPECT_EQ(t.newMidcardAnim, 0);
}

TEST(Turns, ASmallReshuffledPileReplacesOnlyWhatItCanAndNoCardIsTwiceOnTheTable) {
    TableFixture f(4);
    StartPassing(f, 0);
    main& t = f.table();
    // The dealt pile also goes down to 1, so the test has to get past the reshuffle before it
    // waits for a low top.
    ASSERT_TRUE(f.eng.run_until([&] { return f.rec.reshuffles == 1; }, 10 * 60'000));
    // Passes go on until the reshuffled pile is nearly used up.
    ASSERT_TRUE(
        f.eng.run_until([&] { return t.Topcard <= 1 && t.newMidcardAnim == 0; }, 60 * 60'000));
    // Read before the call, which moves it. A top of 1 means two cards, so positions 0 and 1
    // change and position 2 stays.
    const int top = t.Topcard;
    const auto before = std::array{t.midCard1, t.midCard2, t.midCard3};
    t.newmidcard();
    f.eng.run_for(3000);
    const auto after = std::array{t.midCard1, t.midCard2, t.midCard3};
    for (int pos = 0; pos < 3; ++pos) {
        const auto u = static_cast<std::size_t>(pos);
        if (pos <= top)
            EXPECT_NE(after[u], before[u]) << "position " << pos << " is replaced";
        else
            EXPECT_EQ(after[u], before[u]) << "position " << pos << " keeps its card";
        EXPECT_GE(after[u], 0);
    }
    EXPECT_TRUE(f.rec.faults.empty()) << f.rec.faults.front();
}
