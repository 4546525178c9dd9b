// The menu start: the page that opens, the language, the consent page, starting and resuming a
// game, and the back key.
#include "menu_fixture.hpp"

#include "engine/ui_layout.hpp"
#include "texts/LanguageData.hpp"

#include <map>
#include <set>

namespace {
using engine::SystemLanguage;
namespace keys = settings::keys;

// Nothing is stored before Open, so the values below are the menu's own defaults. A changed
// default has to be changed here as well.
TEST_F(MenuFixture, FirstStartShowsConsentAndMainPageWithDefaults) {
    MakeAndOpen();
    EXPECT_TRUE(Active("PrivacyObject"));
    EXPECT_TRUE(Active("Main"));
    EXPECT_FLOAT_EQ(ScaleOf("Main"), menue::ShownScale);
    EXPECT_FALSE(Active("ResumGameB"));
    EXPECT_FALSE(Active("InfoObjcet"));
    EXPECT_FALSE(Active("FeedbackButton"));
    EXPECT_TRUE(M().Optionanimator->is_playing());
    EXPECT_EQ(TextOf("numberofPlayer"), "3 Opponents");
    EXPECT_EQ(TextOf("AnimSpeedT"), "Normal");
    EXPECT_FLOAT_EQ(ScaleOf("Bewertung"), 0);
    // Showing the defaults must not store them: the language and the consent stay unset until the
    // player chooses.
    EXPECT_FALSE(S().has("Language"));
    EXPECT_FALSE(S().has("A"));
    // The news key reads 1 after a first start although the news page stayed closed, so a new
    // player does not get it later.
    EXPECT_EQ(settings::read(S(), keys::NEWS), 1);
    EXPECT_FALSE(usage_.collection);
    EXPECT_FALSE(usage_.device_statistics);
    // Toggles follow the defaults: Fire, pass for new cards and sound on, the rest off.
    EXPECT_TRUE(Toggle("FeuerTogle").is_on);
    EXPECT_TRUE(Toggle("SchiebenTaggle").is_on);
    EXPECT_TRUE(Toggle("SoundToggel").is_on);
    EXPECT_FALSE(Toggle("LostTaggle").is_on);
    // The button of the look in use takes no click, so this makes Des1 the default look.
    EXPECT_FALSE(Button("Des1").interactable);
    EXPECT_TRUE(Button("Des0").interactable);
}

struct LanguageCase {
    SystemLanguage system;
    int stored; // -1: none
    const char* play;
    // The opposite of what is shown: false when the menu is in German, because the button of the
    // current language is switched off.
    bool germanClickable;
};

class LanguageChoice : public MenuFixture, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageChoice, FollowsTheStoreElseTheSystem) {
    const auto& c = GetParam();
    Make(c.system);
    // Has to come before Open, where the menu picks its language. With -1 the key stays absent,
    // which is not the same as a stored 0, English.
    if (c.stored >= 0) settings::write(S(), keys::Language, c.stored);
    Open();
    EXPECT_EQ(TextOf("SingelPlayerBText"), c.play);
    EXPECT_EQ(Button("GermanButton").interactable, c.germanClickable);
    EXPECT_EQ(Button("EnglishButton").interactable, !c.germanClickable);
    EXPECT_EQ(S().has("Language"), c.stored >= 0); // the system's choice is never stored
}

// The first three rows store nothing and follow the system, with English for any other language.
// The last two store the opposite of the system's language, so they fail if the store does not
// win: an English system with a stored 1 shows "Einzelspieler".
INSTANTIATE_TEST_SUITE_P(
    Menu, LanguageChoice,
    ::testing::Values(LanguageCase{SystemLanguage::German, -1, "Einzelspieler", false},
                      LanguageCase{SystemLanguage::English, -1, "Singelplayer", true},
                      LanguageCase{SystemLanguage::Other, -1, "Singelplayer", true},
                      LanguageCase{SystemLanguage::English, 1, "Einzelspieler", false},
                      LanguageCase{SystemLanguage::German, 0, "Singelplayer", true}));

TEST_F(MenuFixture, LanguageButtonsSwitchEveryTextButTheSpeedLabel) {
    Make();
    // A speed other than the default "Normal", so that the label's text can be told from a label
    // that was merely reset.
    settings::write(S(), keys::ANIMSPEED, 0.2f);
    Open();
    const texts::LanguageData data;
    // Maps each English table text to its German one; index 0 is English and 1 is German. When two
    // entries share an English text, the later one wins, so a label showing that text is checked
    // against the later entry's German.
    std::map<std::string, std::string> germanOf;
    for (const auto& f : texts::LanguageDataTexts())
        germanOf[(data.*f.text)[0]] = (data.*f.text)[1];

    // Every label that shows a table text in English shows its German text after the switch.
    std::map<engine::Text*, std::string> english;
    for (const auto& o : E().scene()->objects())
        if (auto* t = o->get<engine::Text>(); t && germanOf.count(t->text)) english[t] = t->text;
    // Guards the loops below: with an empty or nearly empty map they would pass without checking
    // much.
    ASSERT_GE(english.size(), 65u);
    ASSERT_TRUE(Click("GermanButton"));
    EXPECT_EQ(settings::read(S(), keys::Language), 1);
    EXPECT_FALSE(Click("GermanButton")); // the current language's button takes no tap
    for (const auto& [t, en] : english) {
        // The speed label is compared by its object and left out, since it keeps its English text
        // until the slider moves.
        if (&t->object() == &Obj("AnimSpeedT")) continue;
        EXPECT_EQ(t->text, germanOf[en]) << t->object().name();
    }
    EXPECT_EQ(TextOf("AnimSpeedT"), "Very fast");
    EXPECT_EQ(TextOf("numberofPlayer"), "3 Gegner");
    EXPECT_EQ(TextOf("RulesText"), data.RulesText[1]);
    // The two rules texts differ in length, so the height of their content changes with the
    // language: 870 in German, and back to 700 in English below.
    EXPECT_FLOAT_EQ(Obj("RulesContent").get<engine::RectTransform>()->size.y, 870);
    // The speed label takes the new language when the slider moves.
    Slider("AnimSpeed").set(4);
    EXPECT_EQ(TextOf("AnimSpeedT"), "Schnell");

    ASSERT_TRUE(Click("EnglishButton"));
    EXPECT_EQ(settings::read(S(), keys::Language), 0);
    // The speed label is left out again: "Very fast" was remembered for it, but the slider has
    // since moved to another speed.
    for (const auto& [t, en] : english)
        if (&t->object() != &Obj("AnimSpeedT")) {
            EXPECT_EQ(t->text, en) << t->object().name();
        }
    EXPECT_FLOAT_EQ(Obj("RulesContent").get<engine::RectTransform>()->size.y, 700);
}

TEST_F(MenuFixture, NewsPageOnceForAPlayerWhoHasPlayed) {
    Make();
    settings::write(S(), keys::Games, 2);
    Open();
    EXPECT_TRUE(Active("InfoObjcet"));
    EXPECT_FALSE(Active("Main"));
    EXPECT_FALSE(Active("PrivacyObject")); // games were played: no consent page
    ASSERT_TRUE(Click("OKButton"));
    EXPECT_TRUE(Active("Main"));
    EXPECT_FALSE(Active("InfoObjcet"));
    // A second Open on the same store stands for the next start. The click on OKButton does not
    // have to be repeated, as the page is shown once only.
    Open();
    EXPECT_FALSE(Active("InfoObjcet"));
    EXPECT_TRUE(Active("Main"));
}

TEST_F(MenuFixture, ConsentContinueNeedsThePolicyToggle) {
    MakeAndOpen();
    EXPECT_FALSE(Click("ContinuePB"));
    // Switching the toggle on and off again shows that the button follows its present state and is
    // not released for good by the first change.
    Toggle("AcceptPrivacyToggle").set(true);
    Toggle("AcceptPrivacyToggle").set(false);
    EXPECT_FALSE(Click("ContinuePB"));
    Toggle("AcceptPrivacyToggle").set(true);
    ASSERT_TRUE(Click("ContinuePB"));
    EXPECT_FALSE(Active("PrivacyObject"));
    // The analytics toggle was left alone, so the answer is stored as 0. That is still an answer,
    // unlike the missing key of a first start.
    EXPECT_EQ(settings::read(S(), keys::A), 0);
    EXPECT_FALSE(Active("FeedbackButton"));
    EXPECT_FALSE(usage_.collection);
}

TEST_F(MenuFixture, ConsentWithAnalyticsSwitchesCollectionOnNowAndAtEveryStart) {
    MakeAndOpen();
    Toggle("AcceptPrivacyToggle").set(true);
    Toggle("UseAnalyticT").set(true);
    ASSERT_TRUE(Click("ContinuePB"));
    EXPECT_EQ(settings::read(S(), keys::A), 1);
    // Checked before any new start: the consent takes effect with the click itself.
    EXPECT_TRUE(usage_.collection);
    EXPECT_TRUE(usage_.device_statistics);
    EXPECT_TRUE(Active("FeedbackButton"));
    // Next start: off first, on again from the stored consent, with the language stored or not.
    for (int language : {-1, 1}) {
        if (language >= 0) settings::write(S(), keys::Language, language);
        Open();
        EXPECT_FALSE(Active("PrivacyObject"));
        EXPECT_TRUE(usage_.collection);
        EXPECT_TRUE(Active("FeedbackButton"));
    }
}

TEST_F(MenuFixture, RefusedConsentKeepsCollectionOffAtStart) {
    Make();
    settings::write(S(), keys::A, 0);
    settings::write(S(), keys::Language, 0);
    usage_.collection = true; // whatever the service had, the menu switches it off
    Open();
    EXPECT_FALSE(usage_.collection);
    EXPECT_FALSE(Active("FeedbackButton"));
}

TEST_F(MenuFixture, PlayStoresTheHandOverAndLoadsTheGameScene) {
    Make();
    // Both keys start with values opposite to those expected, so the checks below prove that the
    // click writes them and does not just meet a default.
    settings::write(S(), keys::SaveGame, "1,2,3");
    settings::write(S(), keys::ONLINEGAme, "1");
    Open();
    ASSERT_TRUE(Click("SingelPlayerB"));
    EXPECT_EQ(settings::read(S(), keys::SaveGame), "");
    EXPECT_EQ(settings::read(S(), keys::ONLINEGAme), "0");
    // The two keys were checked before this step, as the game scene has to find them stored when
    // it loads.
    E().run_for(50);
    EXPECT_EQ(E().scene_index(), menue::GameSceneIndex);
}

struct PlayEventsCase {
    int games;
    bool development;
    // The events expected from the one click, in the order they are sent.
    std::vector<std::string> events;
};

class PlayEvents : public MenuFixture, public ::testing::WithParamInterface<PlayEventsCase> {};

TEST_P(PlayEvents, StartGameAndTheGameCountEvents) {
    const auto& c = GetParam();
    Make(SystemLanguage::English, c.development);
    settings::write(S(), keys::Games, c.games);
    settings::write(S(), keys::NEWS, 1);
    Open();
    // Drops whatever was sent while the menu opened, so only the events of the click are compared.
    usage_.events.clear();
    ASSERT_TRUE(Click("SingelPlayerB"));
    EXPECT_EQ(EventNames(), c.events);
}

// 20 and 21 mark the edge: only the second adds an event. At 50 its own event comes without the
// one of 21, so the events belong to single counts and not to all counts above. The last row
// repeats 21 in a development build, where even "StartGame" is not sent.
INSTANTIATE_TEST_SUITE_P(Menu, PlayEvents,
                         ::testing::Values(PlayEventsCase{0, false, {"StartGame"}},
                                           PlayEventsCase{20, false, {"StartGame"}},
                                           PlayEventsCase{21, false, {"StartGame", "ZwanzigGames"}},
                                           PlayEventsCase{
                                               50, false, {"StartGame", "F\xC3\xBCnzigGames"}},
                                           PlayEventsCase{21, true, {}}));

TEST_F(MenuFixture, AFailingEventDoesNotStopTheGameStart) {
    MakeAndOpen();
    // The event is sent within the same click that starts the game, so an error passed on from it
    // would leave the player in the menu.
    usage_.fail_event = "StartGame";
    ASSERT_TRUE(Click("SingelPlayerB"));
    E().run_for(50);
    EXPECT_EQ(E().scene_index(), menue::GameSceneIndex);
}

TEST_F(MenuFixture, ResumeButtonOnlyWithASavedGame) {
    MakeAndOpen();
    EXPECT_FALSE(Active("ResumGameB"));
    EXPECT_FALSE(Click("ResumGameB"));

    settings::write(S(), keys::SaveGame, "saved");
    settings::write(S(), keys::ONLINEGAme, "1");
    // The button is decided when the menu opens, so the game saved above needs this second Open to
    // show up.
    Open();
    EXPECT_TRUE(Active("ResumGameB"));
    EXPECT_FALSE(M().Optionanimator->is_playing()); // a saved game: no attention animation
    usage_.events.clear();
    ASSERT_TRUE(Click("ResumGameB"));
    // Unlike the play button, which empties the saved game, resuming must keep it. Both set the
    // online key to "0".
    EXPECT_EQ(settings::read(S(), keys::SaveGame), "saved");
    EXPECT_EQ(settings::read(S(), keys::ONLINEGAme), "0");
    EXPECT_EQ(EventNames(), std::vector<std::string>{"ResumGame"});
    E().run_for(50);
    EXPECT_EQ(E().scene_index(), menue::GameSceneIndex);
}

TEST_F(MenuFixture, BackKeyOpensTheQuitDialogOnTheMainPageElseReturnsToIt) {
    MakeAndOpen();
    ASSERT_TRUE(Click("OptionsB"));
    // Moving between these two pages shows in their scale: the page that comes takes ShownScale
    // and the one that leaves goes to 0.
    EXPECT_FLOAT_EQ(ScaleOf("Settings"), menue::ShownScale);
    EXPECT_FLOAT_EQ(ScaleOf("Main"), 0);
    ASSERT_TRUE(Click("SNext"));
    EXPECT_TRUE(Active("SetttingsPage2C"));
    // One press leads from the second options page straight to the main page, not to the first
    // options page, and closes the second page too.
    Back();
    EXPECT_FLOAT_EQ(ScaleOf("Main"), menue::ShownScale);
    EXPECT_FLOAT_EQ(ScaleOf("Settings"), 0);
    EXPECT_FALSE(Active("SetttingsPage2C"));
    EXPECT_FALSE(Active("CloseTheApp"));

    ASSERT_TRUE(Click("RulesB"));
    EXPECT_TRUE(Active("Rules"));
    Back();
    EXPECT_FALSE(Active("Rules"));
    EXPECT_FALSE(Active("CloseTheApp"));

    // The main page is showing now, so this press asks to quit, where the two before it only went
    // back.
    Back();
    EXPECT_TRUE(Active("CloseTheApp"));
    ASSERT_TRUE(Click("NoB"));
    EXPECT_FALSE(Active("CloseTheApp"));
    EXPECT_FALSE(E().quitting());
    // The dialog must open again after a "no", and only the "yes" ends the program.
    Back();
    ASSERT_TRUE(Click("YesB"));
    EXPECT_TRUE(E().quitting());
}

TEST_F(MenuFixture, BackKeyWhileTheFeedbackPageIsOpenAsksToQuit) {
    Make();
    // The feedback button is there only with a stored consent of 1.
    settings::write(S(), keys::A, 1);
    Open();
    ASSERT_TRUE(Click("FeedbackButton"));
    // Unlike the options and the rules, the feedback page does not take the back key for itself:
    // the press acts as on the main page.
    Back();
    EXPECT_TRUE(Active("CloseTheApp"));
}

TEST_F(MenuFixture, MultiplayerWithoutNetworkShowsTheOverlayUntilBack) {
    MakeAndOpen();
    // The network goes away after the menu has opened, so the click has to look at its state at
    // that moment.
    E().platform().set_network_available(false);
    ASSERT_TRUE(Click("MultiplayerB"));
    EXPECT_TRUE(Active("Verbindet"));
    EXPECT_EQ(TextOf("ConnectText"), "Connect");
    // The overlay must not close by itself after a while; only the back key takes it away.
    E().run_for(5000);
    EXPECT_TRUE(Active("Verbindet"));
    Back();
    EXPECT_FALSE(Active("Verbindet"));
    EXPECT_TRUE(Active("CloseTheApp")); // the back key on the main page also asks to quit
}

} // namespace
