// The computer players' level on the options' second page: the slider stores "KILevel" at once,
// names the level in the chosen language, and shows the stored level again at the next start.
#include "menu_fixture.hpp"

namespace {
namespace keys = settings::keys;

// Slider positions run from 1 to 3, stored levels from 0 to 2, so the stored value is the position
// minus one.
struct LevelCase {
    int slider;
    int stored;
    const char* english;
    const char* german;
};

class LevelSlider : public MenuFixture, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelSlider, StoresTheLevelNamesItAndReadsItBack) {
    const auto& c = GetParam();
    MakeAndOpen();
    // Moves the slider away first, so that the next set is a real change even for 2, where it
    // stands when no level is stored.
    Slider("KILevelSL").set(static_cast<float>(c.slider == 1 ? 3 : 1));
    Slider("KILevelSL").set(static_cast<float>(c.slider));
    EXPECT_EQ(settings::read(S(), keys::KILevel), c.stored);
    EXPECT_EQ(TextOf("KILevelT"), c.english);
    Open();
    EXPECT_FLOAT_EQ(Slider("KILevelSL").value, static_cast<float>(c.slider));
    EXPECT_EQ(TextOf("KILevelT"), c.english);
    // The language is read when the scene loads, so the German text is checked after another Open.
    settings::write(S(), keys::Language, 1);
    Open();
    EXPECT_EQ(TextOf("KILevelT"), c.german);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, LevelSlider,
    ::testing::Values(LevelCase{1, 0, "Computer players: Easy", "Computerspieler: Leicht"},
                      LevelCase{2, 1, "Computer players: Normal", "Computerspieler: Normal"},
                      LevelCase{3, 2, "Computer players: Strong", "Computerspieler: Stark"}));

TEST_F(MenuFixture, WithoutAStoredLevelTheSliderShowsNormalAndStoresNothing) {
    MakeAndOpen();
    EXPECT_FLOAT_EQ(Slider("KILevelSL").value, 2);
    EXPECT_EQ(TextOf("KILevelT"), "Computer players: Normal");
    // -7 is only the fallback passed to get_int; getting it back shows that displaying the default
    // wrote no level.
    EXPECT_EQ(S().get_int("KILevel", -7), -7);
}

TEST_F(MenuFixture, AStoredLevelOutsideTheThreeShowsNormal) {
    Make();
    // Stored levels end at 2, so 5 has no slider position or name of its own.
    settings::write(S(), keys::KILevel, 5);
    Open();
    EXPECT_FLOAT_EQ(Slider("KILevelSL").value, 2);
    EXPECT_EQ(TextOf("KILevelT"), "Computer players: Normal");
}

} // namespace
