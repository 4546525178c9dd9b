// The options: every toggle and slider writes its key at once and shows it again at the next start.
#include "menu_fixture.hpp"

namespace {
namespace keys = settings::keys;

// One switch and the key behind it. The object names are looked up in the scene exactly as spelled
// here, odd spellings included, so a rename in the scene has to be repeated in the table below.
struct ToggleCase {
    const char* toggle;
    const char* key;
    bool stringKey; // "1"/"0" rather than 1/0
    bool onByDefault;
};

class OptionToggle : public MenuFixture, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(OptionToggle, WritesItsKeyAndReadsItBackAtStart) {
    const auto& c = GetParam();
    MakeAndOpen();
    // The test has written nothing yet, so this is the default the menu shows for a missing key.
    ASSERT_EQ(Toggle(c.toggle).is_on, c.onByDefault);
    // Both kinds of key are brought to text so that one comparison serves them. The fallbacks "?"
    // and -9 match neither "1" nor "0", so a key that was never written fails instead of passing
    // as off.
    auto stored = [&]() -> std::string {
        return c.stringKey ? S().get_string(c.key, "?") : std::to_string(S().get_int(c.key, -9));
    };
    // Starts with the opposite of the default, so the first set is a real change, and ends there
    // too: a switch that is on by default goes off, on, off. The reopened menu then can't pass by
    // merely showing its default.
    for (bool on : {!c.onByDefault, c.onByDefault, !c.onByDefault}) {
        Toggle(c.toggle).set(on);
        EXPECT_EQ(stored(), on ? "1" : "0");
    }
    Open();
    EXPECT_EQ(Toggle(c.toggle).is_on, !c.onByDefault);
    EXPECT_EQ(stored(), !c.onByDefault ? "1" : "0");
}

INSTANTIATE_TEST_SUITE_P(
    Menu, OptionToggle,
    ::testing::Values(ToggleCase{"LostTaggle", "SpezialPlayerLost", true, false},
                      ToggleCase{"FeuerTogle", "FEUER", true, true},
                      ToggleCase{"SchiebenTaggle", "SCHIEBEN", true, true},
                      ToggleCase{"SoundToggel", "SOUND", true, true},
                      ToggleCase{"EachPlayeAToggel", "PC", false, false},
                      ToggleCase{"UseGoogelImages", "GI", false, false},
                      ToggleCase{"HandValueToggel", "ShowHandValue", false, true},
                      ToggleCase{"FullscreenToggel", "Fullscreen", false, false}));

struct SpeedCase {
    int slider;
    float factor;
    const char* label;
};

class SpeedSlider : public MenuFixture, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedSlider, StoresTheFactorAndReadsItBack) {
    const auto& c = GetParam();
    MakeAndOpen();
    // Goes to another position first, 1 for case 3 and 3 for the others, so that the set under
    // test is a move even for the middle position.
    Slider("AnimSpeed").set(static_cast<float>(c.slider == 3 ? 1 : 3));
    Slider("AnimSpeed").set(static_cast<float>(c.slider));
    EXPECT_FLOAT_EQ(settings::read(S(), keys::ANIMSPEED), c.factor);
    EXPECT_EQ(TextOf("AnimSpeedT"), c.label);
    Open();
    EXPECT_FLOAT_EQ(Slider("AnimSpeed").value, static_cast<float>(c.slider));
    EXPECT_EQ(TextOf("AnimSpeedT"), c.label);
}

INSTANTIATE_TEST_SUITE_P(Menu, SpeedSlider,
                         ::testing::Values(SpeedCase{1, 0.85f, "Very slow"},
                                           SpeedCase{2, 0.65f, "Slow"},
                                           SpeedCase{3, 0.5f, "Normal"},
                                           SpeedCase{4, 0.35f, "Fast"},
                                           SpeedCase{5, 0.2f, "Very fast"}));

// 0.42 is none of the five listed factors. The slider stays at 3 with an empty label, and opening
// the menu must not replace the stored factor with the 0.5 that belongs to position 3.
TEST_F(MenuFixture, UnlistedSpeedLeavesTheSliderAndTheStoredValue) {
    Make();
    settings::write(S(), keys::ANIMSPEED, 0.42f);
    Open();
    EXPECT_FLOAT_EQ(Slider("AnimSpeed").value, 3);
    EXPECT_EQ(TextOf("AnimSpeedT"), "");
    EXPECT_FLOAT_EQ(settings::read(S(), keys::ANIMSPEED), 0.42f);
}

TEST_F(MenuFixture, OpponentsSliderStoresAWholeNumberAndLabelsIt) {
    MakeAndOpen();
    // 1.6 has to be rounded to 2; cutting off the fraction would store 1.
    Slider("NumberOfPlayerSL").set(1.6f);
    EXPECT_EQ(settings::read(S(), keys::Player), 2);
    EXPECT_EQ(TextOf("numberofPlayer"), "2 Opponents");
    // A value beyond the range is held to 4, both in the store and on the slider after reopening.
    Slider("NumberOfPlayerSL").set(9);
    EXPECT_EQ(settings::read(S(), keys::Player), 4);
    Open();
    EXPECT_FLOAT_EQ(Slider("NumberOfPlayerSL").value, 4);
    EXPECT_EQ(TextOf("numberofPlayer"), "4 Opponents");
}

TEST_F(MenuFixture, LookButtonsStoreTheLookAndLockTheChosenOne) {
    MakeAndOpen();
    ASSERT_TRUE(Click("OptionsB"));
    ASSERT_TRUE(Click("SNext"));
    ASSERT_TRUE(Click("Des0"));
    EXPECT_EQ(settings::read(S(), keys::Des), 0);
    EXPECT_FALSE(Button("Des0").interactable);
    EXPECT_TRUE(Button("Des1").interactable);
    // A locked button refuses the click, which the fixture reports as false.
    EXPECT_FALSE(Click("Des0"));
    Open();
    EXPECT_FALSE(Button("Des0").interactable);
    EXPECT_TRUE(Button("Des1").interactable);
}

TEST_F(MenuFixture, OptionPagesSwitchByScaleAndActivation) {
    MakeAndOpen();
    ASSERT_TRUE(Click("OptionsB"));
    EXPECT_FALSE(Shown("SingelPlayerB"));
    EXPECT_TRUE(Shown("FeuerTogle"));
    ASSERT_TRUE(Click("SNext"));
    // The first page is put away by scaling it to 0, the second by deactivating it, hence the
    // different checks for the two.
    EXPECT_FLOAT_EQ(ScaleOf("Settings"), 0);
    EXPECT_TRUE(Shown("AnimSpeed"));
    ASSERT_TRUE(Click("SBack"));
    EXPECT_FLOAT_EQ(ScaleOf("Settings"), menue::ShownScale);
    EXPECT_FALSE(Active("SetttingsPage2C"));
    ASSERT_TRUE(Click("OptionsBack"));
    EXPECT_TRUE(Shown("SingelPlayerB"));
    EXPECT_FALSE(Shown("FeuerTogle"));
}

TEST_F(MenuFixture, NicknameNeedsThreeCharactersForTheSearchButton) {
    Make();
    settings::write(S(), keys::NICKNAME, "Jo");
    settings::write(S(), keys::ROOMNAME, "ab");
    Open();
    EXPECT_EQ(M().NickNameField->text, "Jo");
    EXPECT_FALSE(Active("SearchGame"));
    M().NickNameField->set("J\xC3\xB6rg"); // an umlaut is one character
    EXPECT_EQ(settings::read(S(), keys::NICKNAME), "J\xC3\xB6rg");
    EXPECT_TRUE(Active("SearchGame"));
    // Three bytes but two characters: a check that counted bytes would leave the button active
    // here.
    M().NickNameField->set("J\xC3\xB6");
    EXPECT_FALSE(Active("SearchGame"));
    M().NickNameField->set("Jan");
    Toggle("PrivateLobbyToggel").set(true);
    EXPECT_FLOAT_EQ(ScaleOf("PrivateobbyOptions"), 1);
    EXPECT_FALSE(Active("SearchGame")); // the room name is too short
    M().RoomNameField->set("abc");
    EXPECT_EQ(settings::read(S(), keys::ROOMNAME), "abc");
    EXPECT_TRUE(Active("SearchGame"));
}

TEST_F(MenuFixture, LinksOpenOnlyWebAndMailAddresses) {
    Make();
    settings::write(S(), keys::PrivacyPolicyUrl, "https://example.org/p");
    Open();
    ASSERT_TRUE(Click("PrivacyPolicyLink"));
    M().OpenLink2("file:///etc/passwd");
    M().OpenLink2("-x");
    // Comparing the whole list also proves that neither the file path nor the option-like text was
    // passed on.
    EXPECT_EQ(E().platform().opened_urls(), std::vector<std::string>{"https://example.org/p"});
}

} // namespace
