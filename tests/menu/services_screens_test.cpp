// The service's screens over the menu: every achievement with its state and progress, both
// leaderboards with their top entries and the player's own rank, in both languages and looks,
// put away by their close buttons and the back key.
#include "menu_fixture.hpp"

#include "app/services_screens.hpp"
#include "menu/ServicesTexts.hpp"

#include <fmt/format.h>

namespace {
namespace keys = settings::keys;
using Lang = engine::SystemLanguage;

// The tests compare colours for equality, so this has to match the screens' highlight colour in
// every component.
constexpr engine::Color kGold{1, 0.78f, 0.2f, 1};

// The base of the screen tests. OpenFor() brings up a signed-in menu, and the helpers below read
// the expected texts by the menu's current language, so one test body serves both languages.
class Screens : public MenuFixture {
protected:
    // A signed-up player: the menu signs in at start and shows the service's buttons. The
    // screens open as the real client opens them, through the callback the app sets.
    void OpenFor(Lang language = Lang::English, int look = 1) {
        // The order matters: Make() comes first because the settings go into its store, and
        // settings and callback must be in place before Open(), which signs in and applies the
        // look.
        Make(language);
        settings::write(S(), keys::NEWS, 1);
        settings::write(S(), keys::ConToGoogle, 1);
        settings::write(S(), keys::Des, look);
        // The scene is fetched when the callback runs, not when it is set, so the screen opens
        // over whichever scene is current then.
        services_.OnShowScreen = [this](ServicesScreen s) {
            ASSERT_TRUE(OpenServicesScreen(*E().scene(), s));
        };
        Open();
        // The button shows only after a successful sign-in, so a failed setup stops here and not
        // at a later click.
        ASSERT_TRUE(Active("AchievementsB"));
    }
    int L() { return M().LanguageNumber; }
    // The menu's language number is the index into each text: 0 is English, 1 is German.
    const std::string& Say(const texts::Text& t) { return t[static_cast<std::size_t>(L())]; }
    // Dereferences the result of the search, so it may be called only while the menu scene is
    // loaded.
    ServicesScreens& Scr() { return *FindServicesScreens(*E().scene()); }
    const menu_text::ServicesTexts texts_;
};

class AchievementsScreen : public Screens, public ::testing::WithParamInterface<Lang> {};

// Opens the page with one click and compares each row with the client's canned list, then checks
// progress texts and bar lengths against figures written out by hand.
TEST_P(AchievementsScreen, ShowsEveryAchievementLockedOrUnlockedWithProgress) {
    OpenFor(GetParam());
    ASSERT_TRUE(Click("AchievementsB"));
    EXPECT_TRUE(Shown("ServicesScreens"));
    EXPECT_EQ(Scr().Showing(), ServicesScreen::Achievements);
    EXPECT_TRUE(Shown("AchievementsPage"));
    EXPECT_FALSE(Shown("LeaderboardsPage"));
    EXPECT_EQ(TextOf("ServicesHeadline"), Say(texts_.Achievements));
    EXPECT_EQ(TextOf("ServicesStatus"), "");
    EXPECT_EQ(TextOf("ServicesCloseText"), Say(texts_.Close));

    const auto canned = RecordingGameServices::CannedAchievements();
    // Stops the test on another count, since the rows below are addressed by fixed indices up to
    // 6.
    ASSERT_EQ(canned.size(), 7u);
    for (std::size_t i = 0; i < canned.size(); ++i) {
        const auto& a = canned[i];
        const std::string row = fmt::format("Achievement{}", i);
        SCOPED_TRACE(a.id);
        EXPECT_TRUE(Shown(row));
        EXPECT_EQ(TextOf(row + "Name"), Say(a.name));
        EXPECT_EQ(TextOf(row + "Description"), Say(a.description));
        // The mark's colour tells the state: gold if and only if the achievement is unlocked.
        const auto mark = Obj(row + "Mark").get<engine::Text>()->color;
        EXPECT_EQ(mark == kGold, a.unlocked);
        // Only achievements counted in steps have a bar; the one-shot ones show a word instead.
        EXPECT_EQ(Shown(row + "Bar"), a.incremental);
    }
    EXPECT_FALSE(Active("Achievement7")); // no eighth achievement
    struct Expect {
        std::size_t row;
        std::string progress;
        float fill; // of the bar's 200 pixels
    };
    // The fill is the share of steps done times 200: 12 of 50 gives 48, 3 of 10 gives 60, and 10
    // of 10 the full 200.
    for (const auto& e :
         std::initializer_list<Expect>{{0, Say(texts_.Unlocked), 0}, // one-shot, unlocked
                                       {1, "12 / 50", 48},           // on the way
                                       {2, "10 / 10", 200},          // completed
                                       {4, "3 / 10", 60},
                                       {6, Say(texts_.Locked), 0}}) { // one-shot, locked
        const std::string row = fmt::format("Achievement{}", e.row);
        EXPECT_EQ(TextOf(row + "Progress"), e.progress) << row;
        // Rows 0 and 6 have no bar, so the 0 in their table entries is a filler that is not
        // compared.
        if (canned[e.row].incremental) {
            EXPECT_FLOAT_EQ(Obj(row + "BarFill").get<engine::RectTransform>()->size.x, e.fill);
        }
    }
    // The player's names are not translated, the project's are.
    EXPECT_EQ(TextOf("Achievement6Name"), L() ? "Unbesiegbar" : "Invincible");
}

// Ends the test names with the language instead of a number; both language suites use it.
std::string LanguageName(const ::testing::TestParamInfo<Lang>& param) {
    return param.param == Lang::German ? "German" : "English";
}

INSTANTIATE_TEST_SUITE_P(Menu, AchievementsScreen, ::testing::Values(Lang::English, Lang::German),
                         LanguageName);

class LeaderboardsScreen : public Screens, public ::testing::WithParamInterface<Lang> {};

// Walks both boards slot by slot, then checks the player's own line, which is shown apart from the
// top entries.
TEST_P(LeaderboardsScreen, ShowsBothBoardsTopEntriesAndTheOwnRank) {
    OpenFor(GetParam());
    ASSERT_TRUE(Click("LeaderBoardB"));
    EXPECT_EQ(Scr().Showing(), ServicesScreen::Leaderboards);
    EXPECT_TRUE(Shown("LeaderboardsPage"));
    EXPECT_FALSE(Shown("AchievementsPage"));
    EXPECT_EQ(TextOf("ServicesHeadline"), Say(texts_.Leaderboards));
    const auto boards = RecordingGameServices::CannedLeaderboards();
    for (std::size_t b = 0; b < 2; ++b) {
        const std::string n = fmt::format("Board{}", b);
        SCOPED_TRACE(n);
        EXPECT_TRUE(Shown(n));
        EXPECT_EQ(TextOf(n + "Name"), Say(boards[b].name));
        // Runs over all slots and not just the filled ones, so that a slot without an entry is
        // proved hidden.
        for (std::size_t i = 0; i < ServicesScreens::EntrySlots; ++i) {
            const std::string e = fmt::format("{}Entry{}", n, i);
            ASSERT_EQ(Shown(e), i < boards[b].top.size()) << e;
            // An empty slot has no entry to compare with; reading on would index past the end of
            // the top list.
            if (i >= boards[b].top.size()) continue;
            const auto& entry = boards[b].top[i];
            EXPECT_EQ(TextOf(e + "Rank"), fmt::format("{}.", entry.rank));
            EXPECT_EQ(TextOf(e + "Name"), entry.name);
            EXPECT_EQ(TextOf(e + "Score"), std::to_string(entry.score));
            // The player's own line among the top entries stands out.
            const bool own = entry.name == "Player";
            EXPECT_EQ(Obj(e + "Name").get<engine::Text>()->color == kGold, own) << e;
        }
        EXPECT_EQ(TextOf(n + "YourRank"), Say(texts_.YourRank));
        EXPECT_TRUE(Shown(n + "Me"));
        EXPECT_FALSE(Shown(n + "NoScore"));
        // The two notices replace the entries and the own line, so neither may show while the
        // board has both.
        EXPECT_FALSE(Shown(n + "Empty"));
        EXPECT_EQ(TextOf(n + "MeRank"), fmt::format("{}.", boards[b].me->rank));
        EXPECT_EQ(TextOf(n + "MeName"), "Player");
        EXPECT_EQ(TextOf(n + "MeScore"), std::to_string(boards[b].me->score));
    }
    // A rank written out by hand, because the loop compares the screen only with the canned data.
    EXPECT_EQ(TextOf("Board1MeRank"), "57.");
}

INSTANTIATE_TEST_SUITE_P(Menu, LeaderboardsScreen, ::testing::Values(Lang::English, Lang::German),
                         LanguageName);

// The two gaps are independent: an empty top list brings up one notice, a missing own score the
// other. The changed boards are handed to the client before the menu opens, and only the second
// one is altered.
TEST_F(Screens, ABoardWithoutEntriesAndWithoutTheOwnScoreSaysSo) {
    auto boards = RecordingGameServices::CannedLeaderboards();
    boards[1].top.clear();
    boards[1].me.reset();
    services_.leaderboards = boards;
    OpenFor(Lang::German);
    ASSERT_TRUE(Click("LeaderBoardB"));
    EXPECT_TRUE(Shown("Board1Empty"));
    EXPECT_EQ(TextOf("Board1Empty"), texts_.NoEntries[1]);
    EXPECT_TRUE(Shown("Board1NoScore"));
    EXPECT_EQ(TextOf("Board1NoScore"), texts_.NoScoreYet[1]);
    EXPECT_FALSE(Shown("Board1Me"));
    EXPECT_FALSE(Shown("Board1Entry0"));
    EXPECT_TRUE(Shown("Board0Me")); // the other board as it is
}

// While the client loads, the screen says so; without an answer it says that instead.
struct LoadCase {
    const char* button;
    bool answers;
};

class ScreensLoading : public Screens, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ScreensLoading, SaysItIsLoadingAndWhenTheServiceDidNotAnswer) {
    OpenFor();
    if (!GetParam().answers) {
        // With both results taken away the client has nothing to deliver, which the screen must
        // report as a failed load.
        services_.achievements.reset();
        services_.leaderboards.reset();
    }
    // Holds the answer back until AnswerPending(). Otherwise it arrives within the click, as the
    // other tests rely on, and the loading text could not be seen.
    services_.answer_later = true;
    ASSERT_TRUE(Click(GetParam().button));
    EXPECT_TRUE(Shown("ServicesScreens"));
    EXPECT_EQ(TextOf("ServicesStatus"), Say(texts_.Loading));
    EXPECT_FALSE(Shown("AchievementsPage"));
    EXPECT_FALSE(Shown("LeaderboardsPage"));
    // True in the failing cases as well: the missing result is also delivered as an answer, and
    // that ends the loading text.
    ASSERT_TRUE(services_.AnswerPending());
    EXPECT_EQ(TextOf("ServicesStatus"), GetParam().answers ? "" : Say(texts_.LoadFailed));
    // Either page will do, because the same body serves both buttons.
    EXPECT_EQ(Shown("AchievementsPage") || Shown("LeaderboardsPage"), GetParam().answers);
    EXPECT_TRUE(Shown("ServicesClose")); // it can always be put away
}

INSTANTIATE_TEST_SUITE_P(
    Menu, ScreensLoading,
    ::testing::Values(LoadCase{"AchievementsB", true}, LoadCase{"LeaderBoardB", true},
                      LoadCase{"AchievementsB", false}, LoadCase{"LeaderBoardB", false}),
    [](const auto& param) {
        // Gives names such as AchievementsB_answered, so a failure tells the button and the case.
        return std::string(param.param.button) + (param.param.answers ? "_answered" : "_no_answer");
    });

// Closed by either button or the back key, the menu is as it was, and its back key is its own
// again.
struct CloseCase {
    const char* what;
    const char* button; // null: the back key
};

class ScreensClose : public Screens, public ::testing::WithParamInterface<CloseCase> {};

// Opens and closes both screens in turn in the same menu, so the second round also proves that the
// first left the menu usable.
TEST_P(ScreensClose, PutsTheScreenAwayAndLeavesTheMenuAsItWas) {
    OpenFor();
    for (const char* open : {"AchievementsB", "LeaderBoardB"}) {
        SCOPED_TRACE(open);
        ASSERT_TRUE(Click(open));
        ASSERT_TRUE(Shown("ServicesScreens"));
        if (GetParam().button)
            ASSERT_TRUE(Click(GetParam().button));
        else
            Back();
        EXPECT_FALSE(Active("ServicesScreens"));
        EXPECT_FALSE(Scr().Showing().has_value());
        EXPECT_TRUE(Shown("Main"));
        EXPECT_FALSE(Active("CloseTheApp")); // the back key did not reach the menu
    }
    // With no screen open the same key reaches the menu again and brings up its question about
    // closing the app.
    Back();
    EXPECT_TRUE(Active("CloseTheApp"));
}

INSTANTIATE_TEST_SUITE_P(Menu, ScreensClose,
                         ::testing::Values(CloseCase{"cross", "ServicesCloseX"},
                                           CloseCase{"close button", "ServicesClose"},
                                           CloseCase{"back key", nullptr}),
                         [](const auto& param) {
                             // Test names may not contain spaces, so "close button" becomes
                             // close_button.
                             std::string n = param.param.what;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

// Each part closes a screen, or leaves the menu, while a request is still waiting, and then lets
// the answer come. The screen has to check what is open at that moment, not what was open when it
// asked.
TEST_F(Screens, AnAnswerForAScreenNoLongerOpenIsNotShown) {
    OpenFor();
    services_.answer_later = true;
    ASSERT_TRUE(Click("AchievementsB"));
    Back();
    ASSERT_TRUE(services_.AnswerPending());
    EXPECT_FALSE(Active("ServicesScreens"));
    EXPECT_FALSE(Active("AchievementsPage"));

    // Opened for the leaderboards while the achievements still load: only the boards show.
    ASSERT_TRUE(Click("AchievementsB"));
    Back();
    ASSERT_TRUE(Click("LeaderBoardB"));
    ASSERT_TRUE(services_.AnswerPending());
    EXPECT_TRUE(Shown("LeaderboardsPage"));
    EXPECT_FALSE(Shown("AchievementsPage"));
    // The late achievements must not change the headline either, although both screens share it.
    EXPECT_EQ(TextOf("ServicesHeadline"), Say(texts_.Leaderboards));

    // An answer after the menu was left finds nobody.
    ASSERT_TRUE(Click("AchievementsB"));
    // Loading the game scene removes the menu with the request still open. Nothing is left to look
    // at, so the check is that the answer can be delivered without touching the screen that is
    // gone.
    E().load_scene_now(menue::GameSceneIndex);
    ASSERT_TRUE(services_.AnswerPending());
}

// The step count changes from 12 to 13 between two openings. A page kept from the first one would
// still say 12, and the client would have been asked once, not twice.
TEST_F(Screens, EachOpeningLoadsAfresh) {
    OpenFor();
    ASSERT_TRUE(Click("AchievementsB"));
    EXPECT_EQ(TextOf("Achievement1Progress"), "12 / 50");
    Back();
    (*services_.achievements)[1].current_steps = 13;
    ASSERT_TRUE(Click("AchievementsB"));
    EXPECT_EQ(TextOf("Achievement1Progress"), "13 / 50");
    EXPECT_EQ(services_.Of("LoadAchievements").size(), 2u);
}

TEST_F(Screens, TheScreenWearsTheChosenLook) {
    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE(look);
        // Each round makes a new menu, so the look set at the end of the first one does not carry
        // over.
        OpenFor(Lang::English, look);
        ASSERT_TRUE(Click("LeaderBoardB"));
        EXPECT_EQ(Obj("ServicesFrame").get<engine::Image>()->image, look ? "panel_1" : "panel_0");
        EXPECT_EQ(Obj("ServicesClose").get<engine::Image>()->image,
                  look ? "menu_button_1" : "menu_button_0");
        // A look chosen in the options is worn at the next opening.
        Back();
        // Switches to the other look while the screen is closed: a round that began with panel_0
        // must show panel_1 at the next opening, so the images have to be chosen on opening and
        // not once at the start.
        M().SetDesign(1 - look);
        ASSERT_TRUE(Click("LeaderBoardB"));
        EXPECT_EQ(Obj("ServicesFrame").get<engine::Image>()->image, look ? "panel_0" : "panel_1");
    }
}

TEST_F(Screens, WithoutTheAppsCallbackTheButtonsOnlyAskTheClient) {
    OpenFor();
    // Cleared after OpenFor(), which sets it. The click must cope with the empty callback: the
    // request is still recorded, but no screen appears.
    services_.OnShowScreen = nullptr;
    ASSERT_TRUE(Click("AchievementsB"));
    EXPECT_EQ(services_.Of("ShowAchievements").size(), 1u);
    EXPECT_FALSE(Active("ServicesScreens"));
}

} // namespace
