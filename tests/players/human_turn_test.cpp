// The local player's turn as taps on the scene's controls: the card choices in either order,
// exchange all, the first turn's two buttons, knock and pass with their 2000 ms, the hint, and
// the quit dialog.
#include "players_fixture.hpp"

#include "settings/keys.hpp"

#include <gtest/gtest.h>

namespace {

using Three = std::array<int, 3>;
// Milliseconds from the start of a card move to its recorded end: 10 to start, 500 for the clip
// and 120 of finishing wait.
constexpr std::int64_t kMove = 630;
// Wait between the end of a move, or of the 2000 ms timer, and the next seat's turn: 1400 ms times
// an AnimSpeed of 0.5.
constexpr std::int64_t kHandOver = 700;
// Scale of the control panel while it is offered; a hidden panel is scaled to 0 instead.
constexpr float kShown = 1.015228f;

// Deals seat 0 its cards and begins its turn. Hand, middle and GameHasStarted must be set before
// YourTurn, which already acts on them: a hand of 31 ends the round there, and a round not yet
// started gets the two first-turn buttons. The returned time is read after that call.
std::int64_t StartTurn(PlayersTable& f, Three hand, Three mid, bool started = true) {
    f.t->playerturnnumber = 0;
    f.t->GameHasStarted = started;
    f.HumanHand(hand);
    f.Middle(mid);
    playerControll::YourTurn();
    return f.eng.now();
}

// Runs the virtual clock until a first hand-over is recorded, at most 20 seconds. It stops right
// there, so a test that wants to catch a later move or a second hand-over has to run the clock on
// itself.
bool HandedOver(PlayersTable& f) {
    return f.eng.run_until([&] { return !f.seen.turns.empty(); }, 20'000);
}

// Keeps the order in which the moves ended and drops their times.
std::vector<int> Cards(const Seen& s) {
    std::vector<int> out;
    for (const auto& m : s.moves)
        out.push_back(m.first);
    return out;
}

// In these tests 0.5 marks the chosen card and 0 one that is not chosen.
float Alpha(engine::Image* im) {
    return im->color.a;
}

// The result of find is used unchecked, so the name has to exist in the scene.
bool Active(PlayersTable& f, const char* name) {
    return f.eng.scene()->find(name)->active();
}

} // namespace

// The third hand card 17 goes for the first middle card 20. The new hand 28, 24, 20 is one suit
// worth 7 + 8 + 9 = 24, short of 31, so the turn passes on to seat 1 instead of ending the round.
TEST(HumanTurn, OwnCardThenMiddleCardExchangesAndHandsOver) {
    PlayersTable f;
    // Starts from a running count of passes, so that the reset to -1 checked at the end is
    // visible.
    f.t->Playerinrowhaswipe = 1;
    StartTurn(f, {28, 24, 17}, {20, 21, 26});
    EXPECT_FLOAT_EQ(f.PanelScale(), kShown);
    ASSERT_TRUE(f.Click("MyCard3"));
    // One choice alone starts nothing; the exchange needs a card from each side.
    EXPECT_EQ(playerControll::Tasknumber, 0);
    EXPECT_FLOAT_EQ(Alpha(playerControll::MyCard3_), 0.5f);
    EXPECT_FLOAT_EQ(Alpha(playerControll::MyCard1_), 0.0f);
    // Taken before the second tap, because that tap starts the first move.
    const auto t1 = f.eng.now();
    ASSERT_TRUE(f.Click("MidCard1"));
    // The table holds the exchange at once; the cards follow.
    EXPECT_EQ(f.PanelScale(), 0.0f);
    EXPECT_EQ(PlayersTable::HumanHandNow(), (Three{28, 24, 20}));
    EXPECT_EQ(f.MiddleNow(), (Three{17, 21, 26}));
    ASSERT_TRUE(HandedOver(f));
    ASSERT_EQ(Cards(f.seen), (std::vector<int>{20, 17}));
    EXPECT_EQ(f.seen.moves[0].second, t1 + kMove);
    // Counted from the recorded end of the second move, so the check doesn't depend on the gap
    // between the two moves.
    EXPECT_EQ(f.seen.turns,
              (std::vector<std::pair<int, std::int64_t>>{{1, f.seen.moves[1].second + kHandOver}}));
    EXPECT_EQ(f.t->card(20)->transform().position().x, 2.45f) << "into the third hand place";
    EXPECT_EQ(f.t->card(17)->transform().position().x, -3.0f) << "into the first middle place";
    EXPECT_EQ(f.t->Playerinrowhaswipe, -1);
    EXPECT_EQ(playerControll::Tasknumber, 3);
}

// The last own card and the last middle card tapped are the pair that is exchanged. In the third
// case the choice moves from 28 to 24, so 24 goes for 26 and 28 stays in its slot.
TEST(HumanTurn, ChoicesInEitherOrderAndReclicksInARow) {
    struct Case {
        const char* what;
        std::vector<const char*> taps;
        Three hand;
        Three mid;
    };
    const Case cases[] = {
        {"own then middle", {"MyCard3", "MidCard1"}, {28, 24, 20}, {17, 21, 26}},
        {"middle then own", {"MidCard1", "MyCard3"}, {28, 24, 20}, {17, 21, 26}},
        {"a second own card only moves the choice",
         {"MyCard1", "MyCard2", "MidCard3"},
         {28, 26, 17},
         {20, 21, 24}},
        {"a second middle card only moves the choice",
         {"MidCard1", "MidCard2", "MyCard1"},
         {21, 24, 17},
         {20, 28, 26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayersTable f;
        StartTurn(f, {28, 24, 17}, {20, 21, 26});
        // Taps all but the last choice, and the cards must not change yet. Writing i + 1 < size
        // avoids subtracting from an unsigned size.
        for (std::size_t i = 0; i + 1 < c.taps.size(); ++i) {
            ASSERT_TRUE(f.Click(c.taps[i]));
            EXPECT_EQ(playerControll::Tasknumber, 0);
            EXPECT_EQ(PlayersTable::HumanHandNow(), (Three{28, 24, 17}));
        }
        ASSERT_TRUE(f.Click(c.taps.back()));
        EXPECT_EQ(PlayersTable::HumanHandNow(), c.hand);
        EXPECT_EQ(f.MiddleNow(), c.mid);
        ASSERT_TRUE(HandedOver(f));
        EXPECT_EQ(f.seen.moves.size(), 2u);
        EXPECT_EQ(f.seen.turns.size(), 1u);
    }
}

// The middle 3, 7, 11 is one suit of three tens, worth 30. That is one step short of 31, so the
// turn is handed over rather than the round ended.
TEST(HumanTurn, ExchangeAllIsSixMovesAndOneHandOver) {
    PlayersTable f;
    StartTurn(f, {28, 24, 17}, {3, 7, 11});
    const auto t0 = f.eng.now();
    ASSERT_TRUE(f.Click("AlleTauschenButton"));
    EXPECT_EQ(PlayersTable::HumanHandNow(), (Three{3, 7, 11}));
    EXPECT_EQ(f.MiddleNow(), (Three{28, 24, 17}));
    ASSERT_TRUE(HandedOver(f));
    // The hand-over is timed from the fourth move, so the clock runs on to collect the remaining
    // moves and to expose a second hand-over.
    f.eng.run_for(3000);
    ASSERT_EQ(f.seen.moves.size(), 6u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.seen.moves[static_cast<std::size_t>(i)].second, t0 + kMove);
    EXPECT_EQ(f.seen.turns,
              (std::vector<std::pair<int, std::int64_t>>{{1, f.seen.moves[3].second + kHandOver}}));
    EXPECT_EQ(f.t->card(3)->transform().position().x, -3.0f);
    EXPECT_EQ(f.t->card(11)->transform().position().x, 2.45f);
}

// Before the round has started only keeping the cards or taking the other stack is possible. Click
// must report failure for knocking and for all six cards.
TEST(HumanTurn, FirstTurnOffersOnlyTheTwoStacks) {
    PlayersTable f;
    const auto t0 = StartTurn(f, {28, 20, 25}, {0, 5, 10}, false);
    EXPECT_EQ(playerControll::SchiebenBText->text, "These cards");
    EXPECT_EQ(playerControll::AlleTauschenBText->text, "The other stack");
    for (const char* name :
         {"KlopfenButton", "MyCard1", "MyCard2", "MyCard3", "MidCard1", "MidCard2", "MidCard3"})
        EXPECT_FALSE(f.Click(name)) << name;

    ASSERT_TRUE(f.Click("SchiebenButton"));
    // One millisecond before the pass timer ends: the middle cards have already moved, but the
    // turn must still be here.
    f.RunTo(t0 + 1999);
    // The middle is turned face up in its places; the turn waits for the pass timer.
    ASSERT_EQ(Cards(f.seen), (std::vector<int>{0, 5, 10}));
    for (int c : {0, 5, 10})
        EXPECT_EQ(f.t->card(c)->transform().local_euler().y, 180.0f);
    EXPECT_TRUE(f.seen.turns.empty());
    ASSERT_TRUE(HandedOver(f));
    EXPECT_EQ(f.seen.turns,
              (std::vector<std::pair<int, std::int64_t>>{{1, t0 + 2000 + kHandOver}}));
    // Keeping the cards on the first turn runs the pass timer, yet it is not counted as a pass.
    EXPECT_EQ(f.t->Playerinrowhaswipe, -1);
    EXPECT_EQ(PlayersTable::HumanHandNow(), (Three{28, 20, 25}));
}

TEST(HumanTurn, FirstTurnTakingTheOtherStackStartsTheRound) {
    PlayersTable f;
    StartTurn(f, {28, 20, 25}, {0, 5, 10}, false);
    ASSERT_TRUE(f.Click("AlleTauschenButton"));
    // Set by the tap itself, before a card has arrived or the turn has moved on.
    EXPECT_TRUE(f.t->GameHasStarted);
    ASSERT_TRUE(HandedOver(f));
    f.eng.run_for(3000);
    EXPECT_EQ(f.seen.moves.size(), 6u);
    EXPECT_EQ(f.seen.turns.size(), 1u);
    EXPECT_EQ(PlayersTable::HumanHandNow(), (Three{0, 5, 10}));
}

// Both buttons wait 2000 ms before the table changes. With the count starting at 0, a knock by
// seat 0 sets TappedPlayer to 0 and resets the count to -1, while a pass raises the count to 1 and
// leaves TappedPlayer at -1.
TEST(HumanTurn, KnockAndPassHandOverAfter2000Ms) {
    struct Case {
        const char* button;
        int tappedAfter;
        int inRowAfter;
    };
    for (const Case& c : {Case{"KlopfenButton", 0, -1}, Case{"SchiebenButton", -1, 1}}) {
        SCOPED_TRACE(c.button);
        PlayersTable f;
        f.t->Playerinrowhaswipe = 0;
        StartTurn(f, {28, 24, 17}, {20, 21, 26});
        EXPECT_EQ(playerControll::SchiebenBText->text, "Pass");
        EXPECT_EQ(playerControll::AlleTauschenBText->text, "Exchange all");
        const auto t0 = f.eng.now();
        ASSERT_TRUE(f.Click(c.button));
        EXPECT_EQ(f.PanelScale(), 0.0f);
        EXPECT_EQ(playerControll::Tasknumber, 0);
        // The two checks at 1999 and 2000 ms pin the moment of the change to the millisecond.
        f.RunTo(t0 + 1999);
        EXPECT_EQ(f.t->TappedPlayer, -1);
        EXPECT_EQ(f.t->Playerinrowhaswipe, 0);
        f.RunTo(t0 + 2000);
        EXPECT_EQ(f.t->TappedPlayer, c.tappedAfter);
        EXPECT_EQ(f.t->Playerinrowhaswipe, c.inRowAfter);
        ASSERT_TRUE(HandedOver(f));
        EXPECT_EQ(f.seen.turns,
                  (std::vector<std::pair<int, std::int64_t>>{{1, t0 + 2000 + kHandOver}}));
        EXPECT_TRUE(f.seen.moves.empty());
    }
}

// Seat 2 has knocked already. A second knock is not offered, but exchanging still is.
TEST(HumanTurn, AfterAKnockOnlyTheKnockControlIsOff) {
    PlayersTable f;
    f.t->TappedPlayer = 2;
    StartTurn(f, {28, 24, 17}, {20, 21, 26});
    EXPECT_FALSE(Active(f, "KlopfenButton"));
    for (const char* name : {"MyCard1", "MyCard2", "MyCard3", "MidCard1", "MidCard2", "MidCard3"})
        EXPECT_TRUE(Active(f, name)) << name;
}

// Cards 0, 16 and 12 share a suit and count 10 + 10 + 11 = 31, so YourTurn ends the round before
// anything is offered.
TEST(HumanTurn, HandOf31EndsTheRoundWithoutThePanel) {
    PlayersTable f;
    StartTurn(f, {0, 16, 12}, {20, 21, 26});
    EXPECT_EQ(f.PanelScale(), 0.0f);
    EXPECT_TRUE(f.eng.run_until([&] { return f.seen.roundEnds > 0; }, 10'000));
    EXPECT_TRUE(f.seen.turns.empty());
}

// Card 4 joins 12 and 16 of its suit for 11 + 10 + 10 = 31. The incoming card ends its move first
// and the given 17 second; no next seat gets a turn.
TEST(HumanTurn, ExchangeReaching31EndsTheRoundAfterTheSecondMove) {
    PlayersTable f;
    StartTurn(f, {12, 16, 17}, {4, 8, 25});
    ASSERT_TRUE(f.Click("MyCard3"));
    ASSERT_TRUE(f.Click("MidCard1"));
    ASSERT_TRUE(f.eng.run_until([&] { return f.seen.roundEnds > 0; }, 10'000));
    ASSERT_GE(f.seen.moves.size(), 2u);
    EXPECT_EQ(f.seen.moves[0].first, 4);
    EXPECT_EQ(f.seen.moves[1].first, 17);
    EXPECT_TRUE(f.seen.turns.empty());
}

// The hint needs fewer than three games played and FirstTime still "0": two games show it, three
// do not, and a stored "1" blocks it even with no games.
TEST(HumanTurn, ExchangeHintOnlyOnceAndOnlyWhileNew) {
    struct Case {
        int games;
        const char* firstTime;
        bool shown;
    };
    for (const Case& c :
         {Case{0, "0", true}, Case{2, "0", true}, Case{3, "0", false}, Case{0, "1", false}}) {
        SCOPED_TRACE(testing::Message() << "games " << c.games << ", FirstTime " << c.firstTime);
        PlayersTable f({.games = c.games, .firstTime = c.firstTime});
        const auto hint = [] {
            return playerControll::InfoText->object().transform().local_scale().x;
        };
        // The round's first turn leaves the hint alone.
        StartTurn(f, {28, 24, 17}, {20, 21, 26}, false);
        EXPECT_EQ(hint(), 0.0f);
        StartTurn(f, {28, 24, 17}, {20, 21, 26});
        EXPECT_EQ(hint(), c.shown ? 1.0f : 0.0f);
        // Showing the hint stores "1"; when it is held back by the game count the setting stays
        // "0".
        EXPECT_EQ(settings::read(f.eng.store(), settings::keys::FirstTime),
                  c.shown ? "1" : c.firstTime);
        // A further turn on the same table hides the hint again.
        StartTurn(f, {28, 24, 17}, {20, 21, 26});
        EXPECT_EQ(hint(), 0.0f);
    }
}

// A full minute without a tap must neither pass nor hand over, as the turn timer is not armed
// offline.
TEST(HumanTurn, OfflineTurnNeverPassesByItself) {
    PlayersTable f;
    StartTurn(f, {28, 24, 17}, {20, 21, 26});
    EXPECT_FALSE(playerControll::Timerstart);
    f.eng.run_for(60'000);
    EXPECT_TRUE(f.seen.turns.empty());
    EXPECT_FALSE(f.Passed());
}

// DoNext is the step taken when a move ends. It must do nothing when no exchange is under way, nor
// when Tasknumber says 1 but a middle slot holds -1.
TEST(HumanTurn, MoveEndsOutsideTheTurnChangeNothing) {
    PlayersTable f;
    StartTurn(f, {28, 24, 17}, {20, 21, 26});
    playerControll::DoNext();
    f.t->midCard1 = -1;
    playerControll::Tasknumber = 1;
    playerControll::DoNext();
    EXPECT_EQ(playerControll::Tasknumber, 1);
    f.eng.run_for(5000);
    EXPECT_TRUE(f.seen.moves.empty());
}

// Readable card indexes run from 0 to 31. The rows put -1, 32 and -5 into different slots, and one
// bad card spoils the whole value instead of being left out of the sum.
TEST(HumanHandValue, AnythingUnreadableIsMinusOne) {
    PlayersTable f;
    f.HumanHand({12, 16, 0});
    EXPECT_EQ(playerControll::GetPoints(), 31.0f);
    for (Three h : {Three{12, -1, 0}, Three{12, 16, 32}, Three{-5, 16, 0}}) {
        f.HumanHand(h);
        EXPECT_EQ(playerControll::GetPoints(), -1.0f);
    }
    // A hand worth 31 is restored first, so the missing table is the only reason left for -1.
    f.HumanHand({12, 16, 0});
    playerControll::MainStapelStatic = nullptr;
    EXPECT_EQ(playerControll::GetPoints(), -1.0f);
}

// The dialog opens by the back key and by ToMenuButton. Control is inactive while it is open and
// active again after the No button; only the Yes button changes the scene.
TEST(QuitDialog, BackOpensNoClosesYesLeaves) {
    PlayersTable f;
    auto* dialog = f.eng.scene()->find("QuitPanel");
    f.eng.press_back();
    f.eng.run_for(100);
    EXPECT_EQ(dialog->transform().local_scale().x, 1.0f);
    EXPECT_FALSE(playerControll::Control->active_self());
    ASSERT_TRUE(f.Click("NEINButton"));
    EXPECT_EQ(dialog->transform().local_scale().x, 0.0f);
    EXPECT_TRUE(playerControll::Control->active_self());
    ASSERT_TRUE(f.Click("ToMenuButton"));
    EXPECT_EQ(dialog->transform().local_scale().x, 1.0f);
    ASSERT_TRUE(f.Click("JAButton"));
    f.eng.run_for(100);
    EXPECT_EQ(f.eng.scene_index(), kMenuSceneIndex);
    // Leaving an offline game counts nothing.
    EXPECT_EQ(settings::read(f.eng.store(), settings::keys::Games), 0);
}

// These statics outlive a single table, so each new scene has to point them at its own objects;
// one left from an earlier test would fail the comparison.
TEST(SceneStart, ClassWideReferencesComeFromTheScene) {
    PlayersTable f;
    // Read into locals: the checks then compare plain values.
    const main* table = playerControll::MainStapelStatic;
    const engine::GameObject* control = playerControll::Control;
    const engine::Text* info = playerControll::InfoText;
    const playerControll* instance = playerControll::Instance;
    const int lives = playerControll::Lives;
    const bool armed = playerControll::Timerstart;
    EXPECT_EQ(table, f.t);
    EXPECT_EQ(control, f.pc->Control_);
    EXPECT_EQ(info, f.pc->InfoText_);
    EXPECT_EQ(instance, f.pc);
    EXPECT_EQ(lives, 3);
    EXPECT_FALSE(armed);
    EXPECT_FALSE(f.pc->EmoteButton->active_self()) << "offline has no emotes";
}
