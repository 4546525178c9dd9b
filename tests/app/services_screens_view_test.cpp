// The sign-in dialog and the service's screens as the window draws them: every label fits its
// place in both languages and both looks, with the longest names and scores a board can hold,
// and the picture shows the unlocked achievements' stars in gold over the dimmed menu.
#include "app/menu_scene.hpp"
#include "app/services_screens.hpp"
#include "menu/ServicesTexts.hpp"
#include "menu/menue.hpp"
#include "menu/sign_in_dialog.hpp"
#include "services/recording.hpp"
#include "settings/keys.hpp"
#include "tests/app/labels_fit.hpp"
#include "tests/sdl/window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Menu {
    Window w;
    RecordingGameServices services;
    menue* m = nullptr;

    Menu(int language, int look) {
        auto& store = w.engine->store();
        settings::write(store, settings::keys::Language, language);
        settings::write(store, settings::keys::NEWS, 1);
        settings::write(store, settings::keys::A, 0);
        settings::write(store, settings::keys::Des, look);
        settings::write(store, settings::keys::ConToGoogle, 1);
        w.load([this](engine::Scene& s) { BuildMenuScene(s, MenuSceneHooks{&services}); });
        w.engine->run_for(100);
        m = FindMenu(*w.engine->scene());
    }
    ServicesScreens& Screens() { return *FindServicesScreens(*w.engine->scene()); }
};

// The longest a board's line gets: a name of 24 wide letters and a score of many digits.
std::vector<LeaderboardView> LongestBoards() {
    auto boards = RecordingGameServices::CannedLeaderboards();
    for (auto& b : boards) {
        for (auto& e : b.top) {
            e.name = std::string(24, 'W');
            e.score = 9'999'999;
        }
        b.me = LeaderboardEntry{99'999, std::string(24, 'W'), 9'999'999};
    }
    return boards;
}

TEST(ServicesScreensView, EveryLabelFitsInBothLanguagesAndLooks) {
    for (int language = 0; language < 2; ++language) {
        for (int look = 0; look < 2; ++look) {
            SCOPED_TRACE(std::string(language ? "German" : "English") + ", look " +
                         std::to_string(look));
            Menu menu(language, look);
            ASSERT_NE(menu.m, nullptr);
            menu.Screens().Open(ServicesScreen::Achievements);
            EXPECT_EQ(LabelsThatDoNotFit(menu.w), std::vector<std::string>{});
            menu.services.leaderboards = LongestBoards();
            menu.Screens().Open(ServicesScreen::Leaderboards);
            EXPECT_EQ(LabelsThatDoNotFit(menu.w), std::vector<std::string>{});
            // The boards' empty and no-score lines, and the screen's own messages.
            auto empty = RecordingGameServices::CannedLeaderboards();
            for (auto& b : empty) {
                b.top.clear();
                b.me.reset();
            }
            menu.services.leaderboards = empty;
            menu.Screens().Open(ServicesScreen::Leaderboards);
            EXPECT_EQ(LabelsThatDoNotFit(menu.w), std::vector<std::string>{});
            for (bool answers : {false, true}) {
                menu.services.answer_later = answers;
                menu.services.achievements.reset();
                menu.Screens().Open(ServicesScreen::Achievements); // loading, or no answer
                EXPECT_EQ(LabelsThatDoNotFit(menu.w), std::vector<std::string>{});
                menu.services.pending.clear();
            }
        }
    }
}

TEST(ServicesScreensView, TheSignInDialogFitsWithEveryMessage) {
    const menu_text::ServicesTexts texts;
    using T = menu_text::ServicesTexts;
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(language ? "German" : "English");
        Menu menu(language, 1);
        ASSERT_NE(menu.m, nullptr);
        SignInDialog& d = *menu.m->AccountDialog;
        d.Open({});
        d.NameField->set(std::string(24, 'W'));
        d.PasswordField->set(std::string(40, 'x'));
        for (auto message : {&T::NameTaken, &T::WrongPassword, &T::BadName, &T::BadPassword,
                             &T::Unreachable, &T::TooManyTries, &T::ServiceFailed, &T::Busy}) {
            d.Status->text = (texts.*message)[static_cast<std::size_t>(language)];
            EXPECT_EQ(LabelsThatDoNotFit(menu.w), std::vector<std::string>{});
        }
        // The placeholders of empty fields.
        d.NameField->set({});
        d.PasswordField->set({});
        EXPECT_EQ(LabelsThatDoNotFit(menu.w), std::vector<std::string>{});
        // The menu's sign-in button.
        d.Close();
        EXPECT_EQ(LabelsThatDoNotFit(menu.w), std::vector<std::string>{});
    }
}

bool Gold(Pixel p) {
    return p.r > 200 && p.g > 150 && p.b < 110;
}

// Any gold pixel in a square of the picture.
bool GoldNear(const SDL_Surface& s, int cx, int cy, int half) {
    for (int y = cy - half; y <= cy + half; ++y)
        for (int x = cx - half; x <= cx + half; ++x)
            if (Gold(pixel_at(s, x, y))) return true;
    return false;
}

// The screen lies centred on the 1280 x 720 picture, 1160 x 680; the achievements' rows start
// 104 pixels below its top, 64 apart, each with its star 36 pixels in from the row's left end.
TEST(ServicesScreensView, UnlockedStarsAreGoldAndTheMenuIsDimmed) {
    Menu menu(0, 1);
    ASSERT_NE(menu.m, nullptr);
    const auto before = menu.w.shot();
    menu.m->ShowAAchievementsB();
    ASSERT_FALSE(menu.Screens().IsOpen()); // the recording client alone opens nothing
    menu.Screens().Open(ServicesScreen::Achievements);
    menu.w.engine->run_for(100);
    const auto shot = menu.w.shot();
    const auto canned = RecordingGameServices::CannedAchievements();
    for (std::size_t i = 0; i < canned.size(); ++i) {
        const int y = 20 + 104 + 64 * static_cast<int>(i);
        EXPECT_EQ(GoldNear(*shot, 60 + 40 + 36, y, 10), canned[i].unlocked) << canned[i].id;
    }
    // Outside the screen the menu shows through, darker.
    const Pixel under = pixel_at(*before, 30, 360);
    const Pixel over = pixel_at(*shot, 30, 360);
    EXPECT_LT(over.r + over.g + over.b, (under.r + under.g + under.b) / 2 + 1);
}

} // namespace
