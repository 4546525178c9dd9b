// The statistics page: what it shows from the counters and the saved game, in both languages,
// and how it opens and closes; the counters of a store from before them; the marks of the chosen
// look and language.
#include "menu_fixture.hpp"

#include "menu/statistics.hpp"

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

namespace {
namespace keys = settings::keys;

// A round-end record as the table writes it: 147 fields, the opponents at field 101, their
// lives at 105..108 and the human's at 109.
std::string Record(int opponents, std::array<int, 4> lives, int human) {
    std::vector<std::string> f(147, "0");
    f[101] = std::to_string(opponents);
    for (std::size_t k = 0; k < 4; ++k)
        f[105 + k] = std::to_string(lives[k]);
    f[109] = std::to_string(human);
    f[146] = "1";
    return fmt::format("{}", fmt::join(f, ","));
}

struct PageCase {
    int language;
    std::map<std::string, int> counters;
    std::string saved;
    std::map<std::string, std::string> shown; // label object -> text
};

class StatisticsPage : public MenuFixture, public ::testing::WithParamInterface<PageCase> {};

TEST_P(StatisticsPage, ShowsTheCountersAndTheSavedGame) {
    const auto& c = GetParam();
    Make();
    settings::write(S(), keys::Language, c.language);
    settings::write(S(), keys::NEWS, 1); // a player with games would see the news page first
    for (const auto& [key, value] : c.counters)
        S().set_int(key, value);
    settings::write(S(), keys::SaveGame, c.saved);
    Open();
    ASSERT_TRUE(Click("StatisticsB"));
    EXPECT_TRUE(Shown("Statistics"));
    EXPECT_FALSE(Shown("SingelPlayerB"));
    for (const auto& [name, text] : c.shown)
        EXPECT_EQ(TextOf(name), text) << name;
}

const std::map<std::string, int> kPlayed{
    {"Games", 14},      {"WINSXXX", 4},   {"ONLINEWINSXXX\xC3\x96", 1}, {"OfflineGames", 9},
    {"OnlineGames", 3}, {"WinStreak", 2}, {"BestWinStreak", 5}};

INSTANTIATE_TEST_SUITE_P(
    Menu, StatisticsPage,
    ::testing::Values(
        PageCase{0,
                 {},
                 "",
                 {{"StatisticsHeadline", "Statistics"},
                  {"StatsGamesPlayed", "Games played"},
                  {"StatsGamesPlayedOffline", "0"},
                  {"StatsGamesPlayedOnline", "0"},
                  {"StatsWinRateOffline", "\xE2\x80\x93"},
                  {"StatsBestStreakValue", "0"},
                  {"StatsSavedGameValue", "No saved game"}}},
        PageCase{
            0,
            kPlayed,
            Record(3, {2, 0, -1, 3}, 1),
            {{"StatsGamesPlayedOffline", "9"},
             {"StatsGamesPlayedOnline", "3"},
             {"StatsWinsOffline", "4"},
             {"StatsWinsOnline", "1"},
             {"StatsWinRateOffline", "44%"},
             {"StatsWinRateOnline", "33%"},
             {"StatsCurrentStreakValue", "2"},
             {"StatsBestStreakValue", "5"},
             {"StatsSavedGameValue", "3 opponents\nYour lives: 1 \xC2\xB7 Opponents: 2, 0, out"}}},
        PageCase{1,
                 kPlayed,
                 Record(1, {-1, -1, -1, -1}, 0),
                 {{"StatisticsHeadline", "Statistik"},
                  {"StatsWins", "Siege"},
                  {"StatsWinRateOffline", "44 %"},
                  {"StatsSavedGameValue", "1 Gegner\nIhre Leben: 0 \xC2\xB7 Gegner: raus"}}},
        // A win counted when everybody else left an online game counts no game: the rate
        // stays at most 100.
        PageCase{0,
                 {{"ONLINEWINSXXX\xC3\x96", 2}, {"OnlineGames", 1}, {"OfflineGames", 0}},
                 "1,2,3",
                 {{"StatsGamesPlayedOnline", "2"},
                  {"StatsWinRateOnline", "100%"},
                  {"StatsSavedGameValue", "Damaged, a new game starts"}}}));

TEST_F(MenuFixture, StatisticsCloseWithTheirButtonAndTheBackKey) {
    MakeAndOpen();
    ASSERT_TRUE(Click("StatisticsB"));
    ASSERT_TRUE(Click("StatisticsBack"));
    EXPECT_FALSE(Active("Statistics"));
    EXPECT_TRUE(Shown("SingelPlayerB"));
    ASSERT_TRUE(Click("StatisticsB"));
    Back();
    EXPECT_FALSE(Active("Statistics"));
    EXPECT_TRUE(Shown("SingelPlayerB"));
    EXPECT_FALSE(Active("CloseTheApp"));
    // From the main page the back key asks to quit, as before.
    Back();
    EXPECT_TRUE(Active("CloseTheApp"));
}

TEST_F(MenuFixture, StatisticsFollowTheLanguageButtons) {
    Make();
    S().set_int("OfflineGames", 3);
    settings::write(S(), keys::WINSXXX, 1);
    Open();
    ASSERT_TRUE(Click("StatisticsB"));
    EXPECT_EQ(TextOf("StatsWinRateOffline"), "33%");
    M().GermanClick();
    EXPECT_EQ(TextOf("StatsWinRateOffline"), "33 %");
    EXPECT_EQ(TextOf("StatsSavedGameValue"), "Kein gespeichertes Spiel");
    EXPECT_EQ(TextOf("StatisticsBackText"), "Zur\xC3\xBC"
                                            "ck");
}

struct SeedCase {
    std::map<std::string, int> before;
    int offlineGames, onlineGames; // -1: not stored
};

class CounterSeed : public MenuFixture, public ::testing::WithParamInterface<SeedCase> {};

TEST_P(CounterSeed, AnOldStoreGetsItsGameCountersOnce) {
    const auto& c = GetParam();
    Make();
    for (const auto& [key, value] : c.before)
        S().set_int(key, value);
    Open();
    EXPECT_EQ(S().get_int("OfflineGames", -1), c.offlineGames);
    EXPECT_EQ(S().get_int("OnlineGames", -1), c.onlineGames);
    Open();
    EXPECT_EQ(S().get_int("OfflineGames", -1), c.offlineGames);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, CounterSeed,
    ::testing::Values(SeedCase{{}, -1, -1},
                      SeedCase{{{"Games", 10}, {"WINSXXX", 4}, {"ONLINEWINSXXX\xC3\x96", 2}}, 8, 2},
                      // Never fewer games than wins.
                      SeedCase{{{"Games", 3}, {"WINSXXX", 3}, {"ONLINEWINSXXX\xC3\x96", 2}}, 3, 2},
                      // A store that has the counters keeps them.
                      SeedCase{{{"Games", 10}, {"OfflineGames", 1}}, 1, -1}));

// The chosen look and language are the buttons that cannot be clicked, and only they show
// their mark.
TEST_F(MenuFixture, ChosenLookAndLanguageAreMarked) {
    MakeAndOpen();
    const auto marks = [this] {
        std::vector<std::string> out;
        for (const char* b : {"Des0", "Des1", "GermanButton", "EnglishButton"}) {
            EXPECT_EQ(Active(std::string(b) + "Chosen"), !Button(b).interactable) << b;
            if (Active(std::string(b) + "Chosen")) out.emplace_back(b);
        }
        return out;
    };
    EXPECT_EQ(marks(), (std::vector<std::string>{"Des1", "EnglishButton"}));
    ASSERT_TRUE(Click("OptionsB"));
    ASSERT_TRUE(Click("SNext"));
    ASSERT_TRUE(Click("Des0"));
    EXPECT_EQ(marks(), (std::vector<std::string>{"Des0", "EnglishButton"}));
    M().GermanClick();
    EXPECT_EQ(marks(), (std::vector<std::string>{"Des0", "GermanButton"}));
    EXPECT_EQ(TextOf("DesName0"), "Klassisch");
    EXPECT_EQ(TextOf("LookT"), "Tischdesign");
    Open();
    EXPECT_EQ(marks(), (std::vector<std::string>{"Des0", "GermanButton"}));
    EXPECT_EQ(TextOf("DesName1"), "Modern");
}

TEST(SavedGameRecord, OnlyARecordTheResumeCanReadIsDescribed) {
    EXPECT_FALSE(menu_stats::ReadSavedGame(""));
    EXPECT_FALSE(menu_stats::ReadSavedGame("1,2,3"));
    std::string letters = Record(2, {1, 1, -1, -1}, 3);
    EXPECT_TRUE(menu_stats::ReadSavedGame(letters));
    // Every field before the opponents' is one digit and its comma.
    letters[2 * 101] = 'x';
    EXPECT_FALSE(menu_stats::ReadSavedGame(letters));
    EXPECT_FALSE(menu_stats::ReadSavedGame(Record(5, {1, 1, 1, 1}, 3)));
    const auto g = menu_stats::ReadSavedGame(Record(4, {3, 2, 1, 0}, 2) + "7,8,");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->opponents, 4);
    EXPECT_EQ(g->lives, 2);
    EXPECT_EQ(g->opponentLives, (std::array<int, 4>{3, 2, 1, 0}));
}

} // namespace
