// The round end offline: placing lines, lives, eliminations, titles, the game's end with its
// counters and reports, the hands shown after a second, and the way on to the next round.
#include "tests/common/table_scene.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "services/Mirvalo.hpp"
#include "settings/keys.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using Lines = std::array<std::string, 5>;
using Call = RecordingGameServices::Call;

// One offline round end: the state put on the table and what must be found on it afterwards. The
// arrays are indexed by seat, except for the lines, which are in order of place.
struct RoundCase {
    const char* name;
    int opponents;
    // With the alternative rule a life is lost by the lowest hand above 20 and also by each hand
    // of 20 or less, but not by the winner: of 30, 25, 24 and 18 the last two lose one. A hand of
    // 33 costs each of the others one life under both rules, not two.
    bool alternative;
    std::array<float, 5> scores; // seat 0 the human, 1..4 the computers; 0 = no cards
    // -1 is a seat that is out or not in the game, 0 a player on the last life who goes out with
    // the next loss.
    std::array<int, 5> livesBefore;
    // Sorted by score from the highest. Equal scores share a place, as in 30, 20, 20 with places
    // 1, 2, 2. Seats that are out get no line, and the entries left over stay empty.
    Lines lines;
    // Where all hands are equal nobody loses a life; otherwise a tie for last costs each of the
    // tied seats one.
    std::array<int, 5> livesAfter;
    const char* title;
    // Goes down for a computer that is put out, but not for the human: human_out_with_two_left
    // stays at 3.
    int playerLivedAfter;
};

// 22 and 12 are no hand's value (a pair is at most 21, one suit at least 24, a single card at
// most 11), so the cases with them use 24 and 11, which stand in the same order.
const RoundCase kCases[] = {
    {"plain_two_opponents",
     2,
     false,
     {25, 30, 21, 0, 0},
     {3, 3, 3, -1, -1},
     {"1. Opponent1: 30", "2. You: 25", "3. Opponent2: 21", "", ""},
     {3, 3, 2, -1, -1},
     "Round is over",
     3},
    {"tie_for_last_both_lose",
     2,
     false,
     {30, 20, 20, 0, 0},
     {3, 3, 3, -1, -1},
     {"1. You: 30", "2. Opponent1: 20", "2. Opponent2: 20", "", ""},
     {3, 2, 2, -1, -1},
     "Round is over",
     3},
    {"all_tie_nobody_loses",
     2,
     false,
     {25, 25, 25, 0, 0},
     {3, 3, 3, -1, -1},
     {"1. You: 25", "1. Opponent1: 25", "1. Opponent2: 25", "", ""},
     {3, 3, 3, -1, -1},
     "Round is over",
     3},
    {"human_last",
     3,
     false,
     {18, 30, 25, 21, 0},
     {2, 3, 3, 3, -1},
     {"1. Opponent1: 30", "2. Opponent2: 25", "3. Opponent3: 21", "4. You: 18", ""},
     {1, 3, 3, 3, -1},
     "Round is over",
     4},
    {"three_of_a_kind_scores_30_5",
     2,
     false,
     {30.5f, 30, 25, 0, 0},
     {3, 3, 3, -1, -1},
     {"1. You: 30.5", "2. Opponent1: 30", "3. Opponent2: 25", "", ""},
     {3, 3, 2, -1, -1},
     "Round is over",
     3},
    {"alternative_lowest_above_20_and_20_or_less",
     3,
     true,
     {30, 25, 24, 18, 0},
     {3, 3, 3, 3, -1},
     {"1. You: 30", "2. Opponent1: 25", "3. Opponent2: 24", "4. Opponent3: 18", ""},
     {3, 3, 2, 2, -1},
     "Round is over",
     4},
    {"alternative_three_lose",
     3,
     true,
     {30, 21, 15, 11, 0},
     {3, 3, 3, 3, -1},
     {"1. You: 30", "2. Opponent1: 21", "3. Opponent2: 15", "4. Opponent3: 11", ""},
     {3, 2, 2, 2, -1},
     "Round is over",
     4},
    {"alternative_winner_at_20_keeps_its_life",
     3,
     true,
     {20, 18, 15, 11, 0},
     {3, 3, 3, 3, -1},
     {"1. You: 20", "2. Opponent1: 18", "3. Opponent2: 15", "4. Opponent3: 11", ""},
     {3, 2, 2, 2, -1},
     "Round is over",
     4},
    {"three_aces_everybody_else_loses",
     3,
     false,
     {33, 30, 25, 20, 0},
     {3, 3, 3, 3, -1},
     {"1. You: 33", "2. Opponent1: 30", "3. Opponent2: 25", "4. Opponent3: 20", ""},
     {3, 2, 2, 2, -1},
     "Round is over",
     4},
    {"three_aces_of_an_opponent",
     2,
     false,
     {30, 33, 21, 0, 0},
     {3, 3, 3, -1, -1},
     {"1. Opponent1: 33", "2. You: 30", "3. Opponent2: 21", "", ""},
     {2, 3, 2, -1, -1},
     "Round is over",
     3},
    {"three_aces_with_alternative_one_life_each",
     3,
     true,
     {33, 25, 18, 15, 0},
     {3, 3, 3, 3, -1},
     {"1. You: 33", "2. Opponent1: 25", "3. Opponent2: 18", "4. Opponent3: 15", ""},
     {3, 2, 2, 2, -1},
     "Round is over",
     4},
    {"zero_lives_eliminates",
     3,
     false,
     {30, 25, 20, 24, 0},
     {3, 3, 0, 3, -1},
     {"1. You: 30", "2. Opponent1: 25", "3. Opponent3: 24", "4. Opponent2: 20", ""},
     {3, 3, -1, 3, -1},
     "Round is over",
     3},
    {"seat_already_out_gets_no_line",
     4,
     false,
     {30, 25, 0, 21, 24},
     {3, 3, -1, 3, 3},
     {"1. You: 30", "2. Opponent1: 25", "3. Opponent4: 24", "4. Opponent3: 21", ""},
     {3, 3, -1, 2, 3},
     "Round is over",
     4},
    {"last_opponent_out_wins",
     1,
     false,
     {30, 20, 0, 0, 0},
     {2, 0, -1, -1, -1},
     {"1. You: 30", "2. Opponent1: 20", "", "", ""},
     {2, -1, -1, -1, -1},
     "Game is over(1th place)",
     1},
    {"human_out_with_two_left",
     2,
     false,
     {15, 30, 25, 0, 0},
     {0, 3, 3, -1, -1},
     {"1. Opponent1: 30", "2. Opponent2: 25", "3. You: 15", "", ""},
     {-1, 3, 3, -1, -1},
     "Game is over(3th place)",
     3},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundCase. Without it a failing case is printed as raw bytes instead of by its name.
void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << c.name;
}

class RoundEndCases : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundEndCases, LinesLivesAndTitle) {
    const RoundCase& c = GetParam();
    RoundFixture f(c.opponents);
    // Stored before the scene is loaded, so that the table starts with the rule in place.
    settings::write(f.eng.store(), settings::keys::SpezialPlayerLost, c.alternative ? "1" : "0");
    ASSERT_TRUE(f.LoadToFirstTurn());
    main& t = f.table();
    f.SetLives(c.livesBefore);
    // The one is the human, who still counts as in the game with zero lives; each computer that is
    // not out is added. The number has to match the lives just set, because the end of the game is
    // judged by it.
    t.PlayerLived = 1;
    for (int s = 1; s <= 4; ++s)
        t.PlayerLived += c.livesBefore[s] >= 0 ? 1 : 0;
    f.GiveHands(c.scores);

    // Lines, lives and title are ready when the call returns; the clock is not run before the
    // checks. The later parts, such as the panel and the hearts, have their own tests.
    t.EndRound(false);

    EXPECT_EQ(f.Lines(), c.lines);
    EXPECT_EQ(f.Lives(), c.livesAfter);
    EXPECT_EQ(t.EndInfoTitel->text, c.title);
    EXPECT_EQ(t.PlayerLived, c.playerLivedAfter);
    // The title also tells whether the case ends the game, so a new case with another title for a
    // round that goes on would be taken for a game end.
    const bool over = std::string(c.title) != "Round is over";
    EXPECT_EQ(t.GameEnd, over);
    EXPECT_EQ(f.observer.roundEnds, 1);
    EXPECT_EQ(f.observer.gameEnds, over ? 1 : 0);
    // Every seat out has its box hidden.
    for (int s = 1; s <= 4; ++s)
        if (c.livesAfter[s] == -1 && c.livesBefore[s] == 0) {
            // Checked for seats that went out in this round, from 0 to -1; those already out
            // before are passed over, as the test set their lives by hand.
            EXPECT_EQ(t.PlayerBox[s - 1]->transform().local_scale().x, 0.0f);
            EXPECT_FALSE(t.PlayerBoxBackground[s - 1]->active_self());
        }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Offline, RoundEndCases, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The placing lines need whole scores without a decimal part, and this is what fmt gives for a
// float without a format: the shortest text that reads back as the same value.
TEST(RoundEnd, ScoresUseTheirShortestForm) {
    EXPECT_EQ(fmt::format("{}", 21.0f), "21");
    EXPECT_EQ(fmt::format("{}", 30.5f), "30.5");
}

TEST(RoundEnd, GermanTitleAndNames) {
    RoundFixture f(1);
    settings::write(f.eng.store(), settings::keys::Language, 1);
    ASSERT_TRUE(f.LoadToFirstTurn());
    main& t = f.table();
    // The opponent is on its last life and has the lower hand, so the round ends the game and the
    // title is the one with the place.
    f.SetLives({3, 0, -1, -1, -1});
    t.PlayerLived = 2;
    f.GiveHands({30.5f, 20, 0, 0, 0});
    t.EndRound(false);
    EXPECT_EQ(t.PlatzText[0]->text, "1. Sie: 30.5");
    EXPECT_EQ(t.PlatzText[1]->text, "2. Gegner1: 20");
    EXPECT_EQ(t.EndInfoTitel->text, "Spiel zu Ende(1.Platz)");
}

TEST(RoundEnd, RoundThatGoesOnIsSavedAsRoundEndRecord) {
    RoundFixture f(2);
    ASSERT_TRUE(f.LoadToFirstTurn());
    f.GiveHands({25, 30, 21, 0, 0});
    f.table().EndRound(false);
    const std::string saved = f.Saved();
    ASSERT_FALSE(saved.empty());
    // A turn record ends with a bare comma, so the 1 after the last comma marks a save made at the
    // round's end.
    EXPECT_TRUE(saved.ends_with(",1")) << saved;
    EXPECT_EQ(settings::read(f.eng.store(), settings::keys::Games), 0);
    EXPECT_TRUE(f.usage.events.empty());
}

// A table with one opponent, where a single round end decides the game. Win and Lose may be called
// once per fixture, after the settings are written, because both load the scene.
struct GameEndFixture : RoundFixture {
    GameEndFixture() : RoundFixture(1) {}
    // The human at `humanLives` beats its last opponent, which had no life left.
    void Win(int humanLives) {
        ASSERT_TRUE(LoadToFirstTurn());
        SetLives({humanLives, 0, -1, -1, -1});
        // Kept in step with the lives: two players before the round, and one left once the
        // opponent is out.
        table().PlayerLived = 2;
        GiveHands({30, 20, 0, 0, 0});
        table().EndRound(false);
    }
    // The human, with no life left, loses to its last opponent.
    void Lose() {
        ASSERT_TRUE(LoadToFirstTurn());
        // The human goes from 0 to -1, which ends the game although the opponent plays on with two
        // lives.
        SetLives({0, 2, -1, -1, -1});
        table().PlayerLived = 2;
        GiveHands({20, 30, 0, 0, 0});
        table().EndRound(false);
    }
    int Read(settings::IntKey k) { return settings::read(eng.store(), k); }
};

TEST(GameEnd, OfflineWinSignedInReportsEverything) {
    GameEndFixture f;
    settings::write(f.eng.store(), settings::keys::ConToGoogle, 1);
    // Starting from four wins shows that the counter is raised first and the leaderboard then gets
    // the new total of 5.
    settings::write(f.eng.store(), settings::keys::WINSXXX, 4);
    f.Win(3);
    main& t = f.table();
    EXPECT_EQ(t.EndInfoTitel->text, "Game is over(1th place)");
    EXPECT_EQ(f.Read(settings::keys::WINSXXX), 5);
    EXPECT_EQ(f.Read(settings::keys::Games), 1);
    // A finished game leaves no save behind, so it cannot be continued from the menu.
    EXPECT_EQ(f.Saved(), "");
    EXPECT_EQ(t.Continue->transform().local_scale().x, 0.0f);
    EXPECT_FLOAT_EQ(t.AlternativButtons->transform().local_scale().x, 1.342282f);
    // The order is part of the check: the first four belong to the win, the last two to the count
    // of games played.
    const std::vector<Call> want = {
        {"IncrementAchievement", std::string(Mirvalo::achievement_offline_experte), 1},
        {"IncrementAchievement", std::string(Mirvalo::achievement_offline_profi), 1},
        {"ReportProgress", std::string(Mirvalo::achievement_unbesiegbar), 100},
        {"ReportScore", std::string(Mirvalo::leaderboard_offline_siege), 5},
        {"IncrementAchievement", std::string(Mirvalo::achievement_kenner), 1},
        {"ReportProgress", std::string(Mirvalo::achievement_beginner), 100},
    };
    EXPECT_EQ(f.services.calls, want);
    EXPECT_EQ(f.usage.Names(), std::vector<std::string>{"EndGame"});
}

TEST(GameEnd, WinWithALifeLostIsNotUnbeaten) {
    GameEndFixture f;
    settings::write(f.eng.store(), settings::keys::ConToGoogle, 1);
    // Two lives at the end instead of three are enough to lose the achievement for an unbeaten
    // win.
    f.Win(2);
    EXPECT_TRUE(f.services.Of("ReportProgress").size() == 1);
    EXPECT_EQ(f.services.Of("ReportProgress")[0].id, Mirvalo::achievement_beginner);
}

TEST(GameEnd, NotSignedUpCountsOnlyLocally) {
    GameEndFixture f;
    // ConToGoogle is not set here, which keeps back the calls to the game services; the local
    // counters and the usage event do not depend on it.
    f.Win(3);
    EXPECT_EQ(f.Read(settings::keys::WINSXXX), 1);
    EXPECT_EQ(f.Read(settings::keys::Games), 1);
    EXPECT_TRUE(f.services.calls.empty());
    EXPECT_EQ(f.usage.Names(), std::vector<std::string>{"EndGame"});
}

TEST(GameEnd, LostGameCountsAGameAndNoWin) {
    GameEndFixture f;
    settings::write(f.eng.store(), settings::keys::ConToGoogle, 1);
    f.Lose();
    main& t = f.table();
    EXPECT_EQ(t.EndInfoTitel->text, "Game is over(2th place)");
    EXPECT_EQ(playerControll::Lives, -1);
    EXPECT_EQ(f.Read(settings::keys::WINSXXX), 0);
    EXPECT_EQ(f.Read(settings::keys::Games), 1);
    // The two calls that go with the count of games, which is raised for a lost game as well.
    const std::vector<Call> want = {
        {"IncrementAchievement", std::string(Mirvalo::achievement_kenner), 1},
        {"ReportProgress", std::string(Mirvalo::achievement_beginner), 100},
    };
    EXPECT_EQ(f.services.calls, want);
    EXPECT_EQ(f.Saved(), "");
}

TEST(GameEnd, FailingReportSkipsTheRestOfTheWinButCountingGoesOn) {
    GameEndFixture f;
    settings::write(f.eng.store(), settings::keys::ConToGoogle, 1);
    // The win's steps stop at the first ReportProgress, so the score is never sent. The later
    // steps for the games count start afresh and stop at their own ReportProgress. The failing
    // calls themselves are not in the list.
    f.services.fail_op = "ReportProgress";
    f.Win(3);
    const std::vector<Call> want = {
        {"IncrementAchievement", std::string(Mirvalo::achievement_offline_experte), 1},
        {"IncrementAchievement", std::string(Mirvalo::achievement_offline_profi), 1},
        {"IncrementAchievement", std::string(Mirvalo::achievement_kenner), 1},
    };
    EXPECT_EQ(f.services.calls, want);
    // The counter is raised before the reports are sent, so a report that fails does not cost the
    // win.
    EXPECT_EQ(f.Read(settings::keys::WINSXXX), 1);
    EXPECT_EQ(f.Read(settings::keys::Games), 1);
    EXPECT_EQ(f.usage.Names(), std::vector<std::string>{"EndGame"});
    // The round end itself finishes.
    EXPECT_EQ(f.observer.gameEnds, 1);
    EXPECT_EQ(f.Saved(), "");
}

TEST(GameEnd, FailingUsageEventSkipsTheGamesCount) {
    GameEndFixture f;
    settings::write(f.eng.store(), settings::keys::ConToGoogle, 1);
    // The event is sent after the win is handled and before the games are counted, so its failure
    // leaves the first intact and skips the second.
    f.usage.fail_event = "EndGame";
    f.Win(3);
    EXPECT_EQ(f.Read(settings::keys::WINSXXX), 1);
    EXPECT_EQ(f.Read(settings::keys::Games), 0);
    EXPECT_TRUE(f.services.Of("IncrementAchievement").size() == 2); // the win's two steps only
    EXPECT_EQ(f.observer.gameEnds, 1);
}

TEST(GameEnd, RestartSendsStartGameAndLoadsAFreshGame) {
    GameEndFixture f;
    f.Win(3);
    // Forgets the turn of the finished game, so the wait below can be met only by a turn of the
    // new one.
    f.observer.turns.clear();
    // The panel with the end-of-game buttons comes up a second after the round's end.
    ASSERT_FALSE(f.eng.click("RestartButton"));
    ASSERT_TRUE(f.eng.run_until(
        [&] { return f.table().RoundEndGameObject->transform().local_scale().x == 1.0f; }, 2000));
    ASSERT_TRUE(f.eng.click("RestartButton"));
    EXPECT_EQ(f.usage.Names(), (std::vector<std::string>{"EndGame", "StartGame"}));
    ASSERT_TRUE(f.eng.run_until([&] { return !f.observer.turns.empty(); }, 20000));
    // The first load and the one made by the restart.
    EXPECT_EQ(f.eng.scene_loads(), 2u);
    EXPECT_EQ(playerControll::Lives, 3);
    // The opponent was at -1 after the win, so 3 shows that the new game does not take over the
    // old lives.
    EXPECT_EQ(f.table().Player[0]->Lives, 3);
    EXPECT_FALSE(f.table().GameEnd);
}

TEST(GameEnd, ToMenuAfterTheEndLoadsTheMenu) {
    GameEndFixture f;
    // The fixture sets up the game scene; an empty menu is enough to see where the click leads.
    f.eng.register_scene(kMenuSceneIndex, "Menu", [](engine::Scene&) {});
    f.Win(3);
    f.table().continue_Click();
    // The scene is changed while the engine runs, not inside the click, so a little time has to
    // pass.
    f.eng.run_for(50);
    EXPECT_EQ(f.eng.scene_index(), kMenuSceneIndex);
}

TEST(RoundEnd, FailureIsLoggedAndPassedOn) {
    RoundFixture f(2);
    ASSERT_TRUE(f.LoadToFirstTurn());
    f.GiveHands({25, 30, 21, 0, 0});
    f.table().LanguageNumber = 7; // no such language: the title cannot be read
    // The exception is written to the log and then thrown on, so the caller still learns that the
    // round end was not completed.
    EXPECT_THROW(f.table().EndRound(false), std::out_of_range);
    EXPECT_TRUE(f.eng.log().contains("Endround:"));
}

TEST(RoundEnd, HandsAndPanelAfterOneSecondThenContinue) {
    RoundFixture f(2);
    ASSERT_TRUE(f.LoadToFirstTurn());
    main& t = f.table();
    f.GiveHands({25, 30, 21, 0, 0});
    t.EndRound(false);
    // The checks at 990 and 1010 ms lie on either side of the one second and leave room for the
    // engine's frame steps.
    f.eng.run_for(990);
    EXPECT_EQ(t.RoundEndGameObject->transform().local_scale().x, 0.0f);
    f.eng.run_for(20);
    EXPECT_EQ(t.RoundEndGameObject->transform().local_scale(), (engine::Vec3{1, 1, 1}));
    for (auto* icon : t.PlayerIcon)
        EXPECT_FALSE(icon->active_self());
    // The opponents are moved up while the panel is shown, and the click on Continue has to bring
    // them back to -1.25.
    EXPECT_EQ(t.OpponentObj[0]->transform().local_position(), (engine::Vec3{0, 1.36f, 3.6f}));
    // Seat 1's hand stands face up in a column.
    const int hand[3] = {t.Player[0]->Card1, t.Player[0]->Card2, t.Player[0]->Card3};
    const float ys[3] = {2.95f, 1.973f, 1.004f};
    for (int i = 0; i < 3; ++i) {
        const auto& tr = t.card(hand[i])->transform();
        EXPECT_FLOAT_EQ(tr.local_position().y, ys[i]);
        EXPECT_FLOAT_EQ(tr.local_scale().x, 23.7f);
        EXPECT_FLOAT_EQ(tr.local_euler().y, 180.0f);
    }
    EXPECT_FLOAT_EQ(t.card(t.midCard2)->transform().local_position().x, 4.61f);

    // Cleared before the click, so the wait below is met by the first turn of the next round.
    f.observer.turns.clear();
    ASSERT_TRUE(f.eng.click("Continue"));
    EXPECT_EQ(t.RoundEndGameObject->transform().local_scale().x, 0.0f);
    for (auto* icon : t.PlayerIcon)
        EXPECT_TRUE(icon->active_self());
    EXPECT_EQ(t.OpponentObj[0]->transform().local_position(), (engine::Vec3{0, -1.25f, 3.6f}));
    // No seat has the turn between the click and the opening of the next round.
    EXPECT_EQ(t.playerturnnumber, -1);
    ASSERT_TRUE(f.eng.run_until([&] { return !f.observer.turns.empty(); }, 20000));
    // The next round deals to the seat that lost a life too.
    EXPECT_NE(t.Player[1]->Card1, -1);
}

TEST(RoundEnd, LostHeartShrinksAway) {
    RoundFixture f(2);
    ASSERT_TRUE(f.LoadToFirstTurn());
    main& t = f.table();
    f.SetLives({2, 3, 3, -1, -1});
    f.GiveHands({15, 30, 25, 0, 0});
    t.EndRound(false);
    // The human's second heart goes (the first went earlier).
    engine::GameObject* heart = t.Hearts[1];
    // Caught halfway: the heart is already below its full scale of 0.25 but not gone yet. After
    // 1650 ms in all it has reached zero.
    f.eng.run_for(750);
    const float mid = heart->transform().local_scale().x;
    EXPECT_GT(mid, 0.0f);
    EXPECT_LT(mid, 0.25f);
    f.eng.run_for(900);
    EXPECT_EQ(heart->transform().local_scale().x, 0.0f);
    EXPECT_EQ(t.Hearts[2]->transform().local_scale().x, 0.25f);
    EXPECT_EQ(playerControll::Lives, 1);
}

TEST(RoundEnd, ComputerHeartsGoInOrder) {
    RoundFixture f(2);
    ASSERT_TRUE(f.LoadToFirstTurn());
    main& t = f.table();
    f.SetLives({3, 3, 1, -1, -1});
    f.GiveHands({30, 25, 15, 0, 0});
    t.EndRound(false);
    f.eng.run_for(1600);
    // Seat 2 with one life loses its third heart: entry 3 * 2 + 3 - 1.
    EXPECT_EQ(t.Hearts[8]->transform().local_scale().x, 0.0f);
    // The lives were set to 1 by hand, which shrinks nothing, and the round end takes away just
    // the heart of the life lost now; its neighbour keeps its full size.
    EXPECT_EQ(t.Hearts[7]->transform().local_scale().x, 0.25f);
    EXPECT_EQ(t.Player[1]->Lives, 0);
}

} // namespace
