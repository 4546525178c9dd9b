// A computer seat's turn as moves and timers on the virtual clock: each action's card moves, the
// hand-over after them or after the 2000 ms of a knock or a pass, and the first turn of a round.
#include "players_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using Three = std::array<int, 3>;

// One move takes 10 ms to start, the clip's 500 ms and 120 ms of finishing wait; the hand-over
// waits AnimSpeed x 1400 ms.
constexpr std::int64_t kMove = 630;
// 1400 ms times an AnimSpeed of 0.5.
constexpr std::int64_t kHandOver = 700;

// Gives seat 1 its cards and lets it decide at once. The cards and GameHasStarted have to be in
// place before DoSomething, which chooses from them. The time is read before the call because
// moves and timers start inside it.
std::int64_t StartTurn(PlayersTable& f, Three hand, Three mid, bool started = true) {
    f.t->playerturnnumber = 1;
    f.t->GameHasStarted = started;
    f.KiHand(1, hand);
    f.Middle(mid);
    const std::int64_t t0 = f.eng.now();
    f.Ki(1).DoSomething();
    return t0;
}

// Returns at the first hand-over, so later moves need more running time.
bool HandedOver(PlayersTable& f) {
    return f.eng.run_until([&] { return !f.seen.turns.empty(); }, 20'000);
}

std::vector<int> Cards(const Seen& s) {
    std::vector<int> out;
    for (const auto& m : s.moves)
        out.push_back(m.first);
    return out;
}

} // namespace

// 28 and 24 share a suit and 17 is the odd card, so it goes for 20, the best middle card of that
// suit. The incoming card moves first, the given one after it.
TEST(ComputerTurn, SingleExchangeIsTwoMovesThenTheNextSeat) {
    PlayersTable f;
    f.t->Playerinrowhaswipe = 1;
    const auto t0 = StartTurn(f, {28, 24, 17}, {20, 21, 26});
    ASSERT_TRUE(HandedOver(f));
    ASSERT_EQ(Cards(f.seen), (std::vector<int>{20, 17}));
    EXPECT_EQ(f.seen.moves[0].second, t0 + kMove);
    // Only a lower bound, since the second move starts after the first has ended; the hand-over
    // below is measured from its actual end.
    EXPECT_GE(f.seen.moves[1].second, t0 + 2 * kMove);
    EXPECT_EQ(f.seen.turns,
              (std::vector<std::pair<int, std::int64_t>>{{2, f.seen.moves[1].second + kHandOver}}));
    // An exchange breaks a run of passes; the given card lies where the taken one lay.
    EXPECT_EQ(f.t->Playerinrowhaswipe, -1);
    EXPECT_EQ(f.Ki(1).midcardpos, 0);
    EXPECT_EQ(f.t->card(17)->transform().position().x, -3.0f);
    EXPECT_EQ(f.Ki(1).Tasknumber, 0);
}

// Card 4 completes 12 and 16 to 11 + 10 + 10 = 31. The clock then runs 5 seconds more to show that
// no hand-over follows late.
TEST(ComputerTurn, SingleExchangeReaching31EndsTheRound) {
    PlayersTable f;
    StartTurn(f, {12, 16, 17}, {4, 8, 25});
    ASSERT_TRUE(f.eng.run_until([&] { return f.seen.roundEnds > 0; }, 20'000));
    EXPECT_EQ(Cards(f.seen).size(), 2u);
    EXPECT_EQ(f.Ki(1).GetPoints(), 31.0f);
    f.eng.run_for(5000);
    EXPECT_TRUE(f.seen.turns.empty());
}

// The hand's pair is worth 15 and the middle's one suit 30, so all three cards change places. The
// hand-over is timed from the fourth recorded move, which is the first outgoing one.
TEST(ComputerTurn, ExchangeAllHandsOverAtTheFirstOutgoingEnd) {
    PlayersTable f;
    const auto t0 = StartTurn(f, {28, 24, 17}, {3, 7, 11});
    ASSERT_TRUE(HandedOver(f));
    f.eng.run_for(3000);
    ASSERT_EQ(f.seen.moves.size(), 6u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.seen.moves[static_cast<std::size_t>(i)].second, t0 + kMove);
    // The outgoing moves start together once the third incoming one has ended.
    const std::int64_t firstOut = f.seen.moves[3].second;
    EXPECT_GE(firstOut, t0 + 2 * kMove);
    EXPECT_EQ(f.seen.turns, (std::vector<std::pair<int, std::int64_t>>{{2, firstOut + kHandOver}}));
    EXPECT_EQ(f.KiHandNow(1), (Three{3, 7, 11}));
    EXPECT_EQ(f.MiddleNow(), (Three{28, 24, 17}));
    EXPECT_EQ(f.t->card(24)->transform().position().x, 1.0f);
}

// The hand is one suit of 8 + 9 + 10 = 27, too low to knock after a single pass, and the middle's
// 7 of that suit improves nothing. The pass raises the count from 0 to 1 only when the timer ends.
TEST(ComputerTurn, PassCountsAfter2000MsAndHandsOver) {
    PlayersTable f;
    f.t->Playerinrowhaswipe = 0;
    const auto t0 = StartTurn(f, {24, 20, 0}, {28, 1, 6});
    f.RunTo(t0 + 1999);
    EXPECT_EQ(f.t->Playerinrowhaswipe, 0);
    f.RunTo(t0 + 2000);
    EXPECT_EQ(f.t->Playerinrowhaswipe, 1);
    ASSERT_TRUE(HandedOver(f));
    EXPECT_EQ(f.seen.turns,
              (std::vector<std::pair<int, std::int64_t>>{{2, t0 + 2000 + kHandOver}}));
    EXPECT_TRUE(f.seen.moves.empty());
    EXPECT_EQ(f.t->TappedPlayer, -1);
}

// Three tens of one suit make 30, which knocks. The knock also resets the running count of passes
// from 1 to -1.
TEST(ComputerTurn, KnockIsRecordedAfter2000Ms) {
    PlayersTable f;
    f.t->Playerinrowhaswipe = 1;
    const auto t0 = StartTurn(f, {0, 4, 8}, {12, 21, 26});
    f.RunTo(t0 + 1999);
    EXPECT_EQ(f.t->TappedPlayer, -1);
    f.RunTo(t0 + 2000);
    EXPECT_EQ(f.t->TappedPlayer, 1);
    EXPECT_EQ(f.t->Playerinrowhaswipe, -1);
    ASSERT_TRUE(HandedOver(f));
    EXPECT_EQ(f.seen.turns,
              (std::vector<std::pair<int, std::int64_t>>{{2, t0 + 2000 + kHandOver}}));
    EXPECT_TRUE(f.seen.moves.empty());
}

// The decision to knock is made at the start, but TappedPlayer is looked at again when the 2000 ms
// end. Seat 3 knocks halfway through the wait, so its knock stands and this one raises the pass
// count from 0 to 1.
TEST(ComputerTurn, KnockOvertakenByAnotherKnockCountsAsPass) {
    PlayersTable f;
    f.t->Playerinrowhaswipe = 0;
    const auto t0 = StartTurn(f, {0, 4, 8}, {12, 21, 26});
    f.RunTo(t0 + 1000);
    f.t->TappedPlayer = 3;
    f.RunTo(t0 + 2000);
    EXPECT_EQ(f.t->TappedPlayer, 3);
    EXPECT_EQ(f.t->Playerinrowhaswipe, 1);
}

// 28 and 20 share a suit and count 7 + 9 = 16, the lowest value with which the first turn keeps
// its cards.
TEST(ComputerTurn, FirstTurnKeepingTheCardsTurnsTheMiddleUp) {
    PlayersTable f;
    const auto t0 = StartTurn(f, {28, 20, 25}, {0, 5, 10}, false);
    f.RunTo(t0 + 1999);
    ASSERT_EQ(Cards(f.seen), (std::vector<int>{0, 5, 10}));
    // The x positions of the three middle places, in slot order.
    const float midX[3] = {-3, 1, 5};
    for (int i = 0; i < 3; ++i) {
        auto& tr = f.t->card(f.MiddleNow()[static_cast<std::size_t>(i)])->transform();
        EXPECT_EQ(tr.position().x, midX[i]);
        EXPECT_EQ(tr.local_euler().y, 180.0f) << "face up";
    }
    EXPECT_TRUE(f.seen.turns.empty());
    ASSERT_TRUE(HandedOver(f));
    EXPECT_EQ(f.seen.turns,
              (std::vector<std::pair<int, std::int64_t>>{{2, t0 + 2000 + kHandOver}}));
    // The pass of a first turn is not counted; the hand-over starts the round.
    EXPECT_EQ(f.t->Playerinrowhaswipe, -1);
    EXPECT_TRUE(f.t->GameHasStarted);
    EXPECT_EQ(f.KiHandNow(1), (Three{28, 20, 25}));
    EXPECT_EQ(f.MiddleNow(), (Three{0, 5, 10}));
}

// Three different suits count as no pair, which is below 16, so the other stack is taken.
// GameHasStarted is already set when DoSomething returns, not first at the hand-over.
TEST(ComputerTurn, FirstTurnTakingTheOtherStackStartsTheRoundAtOnce) {
    PlayersTable f;
    StartTurn(f, {28, 25, 22}, {0, 5, 10}, false);
    EXPECT_TRUE(f.t->GameHasStarted);
    ASSERT_TRUE(HandedOver(f));
    f.eng.run_for(3000);
    EXPECT_EQ(f.seen.moves.size(), 6u);
    EXPECT_EQ(f.seen.turns.size(), 1u);
    EXPECT_EQ(f.seen.turns[0].second, f.seen.moves[3].second + kHandOver);
    EXPECT_EQ(f.KiHandNow(1), (Three{0, 5, 10}));
}

// With Tasknumber 0 no exchange is under way, so a move's end must start neither another move nor
// a hand-over, even after 5 seconds.
TEST(ComputerTurn, MoveEndsOutsideAnExchangeChangeNothing) {
    PlayersTable f;
    f.t->playerturnnumber = 1;
    f.KiHand(1, {28, 24, 17});
    f.Middle({20, 21, 26});
    PlayerKI& k = f.Ki(1);
    k.Tasknumber = 0;
    k.do_Next_Task();
    f.eng.run_for(5000);
    EXPECT_TRUE(f.seen.moves.empty());
    EXPECT_TRUE(f.seen.turns.empty());
}
