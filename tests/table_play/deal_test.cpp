/*
 * Checks the deal and single card moves to the millisecond, on the engine's own clock. Each test
 * loads a table with a given number of opponents, mostly with a play hook that holds the round at
 * its first turn, so that nothing moves after the deal. The fixture's recorder lists finished
 * moves with their times and the openings of the round, and the tests compare these with card
 * indexes and positions on the table. Cards are dealt from index 31 downwards, which makes each
 * expected hand countable.
 */
#include "tests/common/table_scene.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"

#include <gtest/gtest.h>

namespace {
// Runs until the deal's last card has arrived and the round has opened.
void RunDeal(TableFixture& f) {
    // The limit is ample: the longest deal here, with four opponents, opens the round after 3790
    // ms. On failure the ASSERT leaves only this helper.
    ASSERT_TRUE(f.eng.run_until([&] { return !f.rec.openings.empty(); }, 10'000));
}
} // namespace

TEST(Deal, OneOpponentThreePassesSeatOrder) {
    TableFixture f(1);
    f.rec.play = [](main&, int) { return true; }; // the round waits at its first turn
    f.Load();
    RunDeal(f);
    main& t = f.table();
    const PlayerKI& k = *t.Player[0];
    // Each pass: seat 1, the human, the middle; top card first.
    EXPECT_EQ((std::array{k.Card1, k.Card2, k.Card3}), (std::array{31, 28, 25}));
    // The human's and the middle's slots are filled from 3 down to 1, the opponent's from 1 up to
    // 3. With three receivers, each one's next card is three lower.
    EXPECT_EQ((std::array{playerControll::Card3, playerControll::Card2, playerControll::Card1}),
              (std::array{30, 27, 24}));
    EXPECT_EQ((std::array{t.midCard3, t.midCard2, t.midCard1}), (std::array{29, 26, 23}));
    // Nine cards, 31 to 23, have left the deck.
    EXPECT_EQ(t.Topcard, 22);
    // Start offsets 0, 1, ..., 8 times AnimSpeed x 0.36 s: a finish every 180 ms.
    ASSERT_EQ(f.rec.finished.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(f.rec.finished[i].first, 31 - static_cast<int>(i));
        // The first finish is the 100 ms wait plus a 630 ms move; the ninth comes at 730 + 8 x 180
        // = 2170 ms.
        EXPECT_EQ(f.rec.finished[i].second, 730 + 180 * static_cast<std::int64_t>(i));
    }
}

TEST(Deal, FourOpponentsLastCardArrivesAfter3690Ms) {
    TableFixture f(4);
    f.rec.play = [](main&, int) { return true; };
    f.Load();
    main& t = f.table();
    // The deal waits 100 ms; the left middle card starts 17 x 0.18 s later and takes 630 ms.
    f.eng.run_for(100 + 3689);
    EXPECT_TRUE(f.rec.openings.empty());
    EXPECT_EQ(f.rec.finished.size(), 17u);
    f.eng.run_for(1);
    ASSERT_EQ(f.rec.finished.size(), 18u);
    EXPECT_EQ(f.rec.finished.back().first, t.midCard1);
    EXPECT_EQ(f.rec.openings.size(), 1u);
    // Six receivers with three cards each take 18, and 31 - 18 = 13.
    EXPECT_EQ(t.Topcard, 13);
    EXPECT_EQ((std::array{t.Player[0]->Card1, t.Player[1]->Card1, t.Player[2]->Card1,
                          t.Player[3]->Card1, playerControll::Card3, t.midCard3}),
              (std::array{31, 30, 29, 28, 27, 26}));
    // Every card lies where its move put it: the human's cards face up in the hand row.
    for (int slot = 0; slot < 3; ++slot) {
        const int c = std::array{playerControll::Card1, playerControll::Card2,
                                 playerControll::Card3}[static_cast<std::size_t>(slot)];
        const auto& tr = t.card(c)->transform();
        EXPECT_EQ(tr.position().x,
                  (std::array{-3.0f, -0.26f, 2.45f})[static_cast<std::size_t>(slot)]);
        EXPECT_EQ(tr.position().y, -3.0f);
        EXPECT_EQ(tr.local_euler().y, 180.0f);
        EXPECT_EQ(tr.local_scale().x, 35.0f);
    }
    EXPECT_EQ(t.card(t.Player[3]->Card1)->transform().position().x, 1.76f);
    EXPECT_EQ(t.card(t.midCard1)->transform().local_euler().y, 0.0f)
        << "face down until the round starts";
    EXPECT_TRUE(f.rec.faults.empty()) << f.rec.faults.front();
}

TEST(Deal, AnEliminatedSeatGetsNoCardsAndLaterIndexesShift) {
    TableFixture f(3);
    f.rec.play = [](main&, int) { return true; };
    f.Load();
    main& t = f.table();
    // Must come before any time runs: the deal starts 100 ms after loading and would otherwise
    // count this seat in.
    t.Player[1]->Lives = -1; // seat 2 is out before the deal starts
    RunDeal(f);
    EXPECT_EQ(t.Player[1]->Card1, -1);
    // Seat 3 gets 30, the card seat 2 would have had, so the deal leaves no gap for the missing
    // seat.
    EXPECT_EQ(
        (std::array{t.Player[0]->Card1, t.Player[2]->Card1, playerControll::Card3, t.midCard3}),
        (std::array{31, 30, 29, 28}));
    EXPECT_EQ(t.Topcard, 31 - 3 * 4);
}

TEST(Moves, ASingleMoveIsFinished630MsAfterPlayAnim) {
    TableFixture f(1);
    f.rec.play = [](main&, int) { return true; };
    f.Load();
    RunDeal(f);
    main& t = f.table();
    const int c = t.Topcard;
    // The deal's own nine finishes are still recorded and would hide the one under test.
    f.rec.finished.clear();
    t.PlayAnim(-1, false, c, 3, -1, "0", false);
    f.eng.run_for(629);
    EXPECT_TRUE(f.rec.finished.empty());
    f.eng.run_for(1);
    ASSERT_EQ(f.rec.finished.size(), 1u);
    EXPECT_EQ(t.card(c)->transform().position().x, 13.0f);
    EXPECT_EQ(t.card(c)->get<engine::Animation>(), nullptr) << "the move's animation is gone";
}

TEST(Moves, MiddlePositionOutsideTheTableGoesToXZero) {
    TableFixture f(1);
    f.rec.play = [](main&, int) { return true; };
    f.Load();
    RunDeal(f);
    main& t = f.table();
    const int c = t.Topcard;
    t.PlayAnim(-1, false, c, 5, -1, "0.25", false);
    // The start offset of 0.25 s adds 250 ms to the parts of a normal move, 10 + 500 + 120 = 630.
    f.eng.run_for(10 + 250 + 500 + 120);
    EXPECT_EQ(t.card(c)->transform().position().x, 0.0f);
    EXPECT_EQ(t.card(c)->transform().position().y, 0.82f);
}

TEST(Moves, AnUnreadableStartOffsetMakesNoMove) {
    TableFixture f(1);
    f.rec.play = [](main&, int) { return true; };
    f.Load();
    RunDeal(f);
    main& t = f.table();
    EXPECT_THROW(t.PlayAnim(-1, false, t.Topcard, 0, -1, "soon", false), std::invalid_argument);
    // Far longer than a move takes, so one started in spite of the exception would have shifted
    // the card by now.
    f.eng.run_for(2000);
    EXPECT_EQ(t.card(t.Topcard)->transform().position().x, -7.33f);
}

TEST(TableStart, SeatsWithoutAPlayerShowNoBoxAndNoHearts) {
    TableFixture f(2);
    f.rec.play = [](main&, int) { return true; };
    f.Load();
    main& t = f.table();
    for (int seat = 1; seat <= 4; ++seat) {
        const bool plays = seat <= 2;
        EXPECT_EQ(t.PlayerBox[static_cast<std::size_t>(seat - 1)]->transform().local_scale().x,
                  plays ? 0.4f : 0.0f);
        // Hearts are stored in threes by seat number, so seat 1 has 3 to 5 and seat 4 has 12 to
        // 14, while PlayerBox counts seats from 0. A box is hidden by zero scale, hearts by being
        // inactive.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(t.Hearts[static_cast<std::size_t>(3 * seat + i)]->active_self(), plays)
                << "seat " << seat;
    }
}
