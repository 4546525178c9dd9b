// The menu as the window draws it: the chosen look and language keep their full colour and
// carry a gold frame, and the statistics page's labels fit in both languages.
#include "app/menu_scene.hpp"
#include "engine/sdl/frame.hpp"
#include "menu/menue.hpp"
#include "settings/keys.hpp"
#include "tests/sdl/window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool Gold(Pixel p) {
    return p.r > 200 && p.g > 150 && p.b < 110;
}

// Any pixel of a row of the screen between x0 and x1 is gold.
bool GoldBetween(const SDL_Surface& s, int x0, int x1, int y) {
    for (int x = x0; x <= x1; ++x)
        if (Gold(pixel_at(s, x, y))) return true;
    return false;
}

struct Menu {
    Window w;
    menue* m = nullptr;

    explicit Menu(int language, int look) {
        settings::write(w.engine->store(), settings::keys::Language, language);
        settings::write(w.engine->store(), settings::keys::NEWS, 1);
        settings::write(w.engine->store(), settings::keys::A, 0);
        settings::write(w.engine->store(), settings::keys::Des, look);
        w.load([](engine::Scene& s) { BuildMenuScene(s); });
        w.engine->run_for(100);
        m = FindMenu(*w.engine->scene());
    }
    void Run() { w.engine->run_for(100); }
};

// The look swatches sit at (200, 470) and (460, 470), 220 x 124, on the options' second page;
// the frame of the chosen one lies just outside its edge.
TEST(MenuScreen, ChosenLookKeepsItsColourAndIsFramed) {
    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE("look " + std::to_string(look));
        Menu menu(0, look);
        ASSERT_NE(menu.m, nullptr);
        menu.m->SettingClick();
        menu.m->SettingsNextClick();
        menu.Run();
        const auto chosen = menu.w.shot();
        const int cx[2] = {200, 460};
        const int other = 1 - look;
        EXPECT_TRUE(GoldBetween(*chosen, cx[look] - 117, cx[look] - 110, 470));
        EXPECT_FALSE(GoldBetween(*chosen, cx[other] - 117, cx[other] - 110, 470));
        const Pixel whenChosen = pixel_at(*chosen, cx[look], 470);

        // The same swatch, not chosen, shows the same picture.
        menu.m->SetDesign(other);
        menu.Run();
        const auto after = menu.w.shot();
        EXPECT_FALSE(GoldBetween(*after, cx[look] - 117, cx[look] - 110, 470));
        EXPECT_TRUE(GoldBetween(*after, cx[other] - 117, cx[other] - 110, 470));
        const Pixel whenNot = pixel_at(*after, cx[look], 470);
        EXPECT_NEAR(whenChosen.r, whenNot.r, 2);
        EXPECT_NEAR(whenChosen.g, whenNot.g, 2);
        EXPECT_NEAR(whenChosen.b, whenNot.b, 2);
    }
}

// The language buttons on the main page: the chosen one is framed and as bright as the other.
TEST(MenuScreen, ChosenLanguageKeepsItsColourAndIsFramed) {
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE("language " + std::to_string(language));
        Menu menu(language, 1);
        ASSERT_NE(menu.m, nullptr);
        const auto shot = menu.w.shot();
        const engine::sdl::Frame frame = menu.w.sdl->layout_of(*menu.w.engine->scene());
        SDL_FRect de{}, en{};
        for (const auto& item : frame.ui) {
            if (item.object->name() == "GermanButtonFace") de = item.rect;
            if (item.object->name() == "EnglishButtonFace") en = item.rect;
        }
        ASSERT_GT(de.w, 0);
        ASSERT_GT(en.w, 0);
        const auto edge = [&](const SDL_FRect& r) {
            return GoldBetween(*shot, static_cast<int>(r.x) - 9, static_cast<int>(r.x) - 1,
                               static_cast<int>(r.y + r.h / 2));
        };
        EXPECT_EQ(edge(de), language == 1);
        EXPECT_EQ(edge(en), language == 0);
        // The buttons' faces, left of their captions, are drawn alike.
        const auto face = [&](const SDL_FRect& r) {
            return pixel_at(*shot, static_cast<int>(r.x + 8), static_cast<int>(r.y + r.h / 2));
        };
        EXPECT_NEAR(face(de).g, face(en).g, 3);
        EXPECT_NEAR(face(de).b, face(en).b, 3);
    }
}

// Every picture the menu names was painted: none is drawn as an empty box, and the waiting
// room's seats show the player picture.
TEST(MenuScreen, EveryPictureOfTheMenuIsPaintedAndTheSeatsShowThePlayerPicture) {
    Menu menu(0, 1);
    ASSERT_NE(menu.m, nullptr);
    std::vector<std::string> missing;
    for (const auto& o : menu.w.engine->scene()->objects())
        if (const auto* image = o->get<engine::Image>();
            image && !image->image.empty() && !menu.w.sdl->pictures().find(image->image))
            missing.push_back(o->name() + " \"" + image->image + "\"");
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_NE(menu.w.sdl->pictures().find(menu.m->StandartUserIcon), nullptr);

    menu.m->WaitRoom->set_active(true);
    for (std::size_t seat = 0; seat < 2; ++seat) {
        menu.m->PlayerSymbol[seat]->set_active(true);
        menu.m->PlayerName[seat]->text = "Nickname";
    }
    menu.Run();
    const auto shot = menu.w.shot();
    const engine::sdl::Frame frame = menu.w.sdl->layout_of(*menu.w.engine->scene());
    std::vector<SDL_FRect> pictures(2);
    for (const auto& item : frame.ui)
        for (std::size_t seat = 0; seat < 2; ++seat)
            if (item.object == &menu.m->PlayerImage[seat]->object()) pictures[seat] = item.rect;
    for (std::size_t seat = 0; seat < 2; ++seat) {
        SCOPED_TRACE(seat);
        ASSERT_GT(pictures[seat].w, 0);
        // The middle of the picture is not the seat's white.
        const Pixel p = pixel_at(*shot, static_cast<int>(pictures[seat].x + pictures[seat].w / 2),
                                 static_cast<int>(pictures[seat].y + pictures[seat].h * 0.3f));
        EXPECT_FALSE(p.r > 240 && p.g > 240 && p.b > 240);
    }
}

// Each shown label whose text needs more room than its rectangle has, by name.
std::vector<std::string> LabelsThatDoNotFit(Window& w) {
    std::vector<std::string> out;
    const engine::sdl::Frame frame = w.sdl->layout_of(*w.engine->scene());
    for (const auto& item : frame.ui) {
        const auto* t = item.object->get<engine::Text>();
        if (!t || t->text.empty() || item.rect.w < 1 || item.rect.h < 1) continue;
        const auto* rt = item.object->get<engine::RectTransform>();
        const bool bold = rt && rt->bold;
        const auto tl = engine::sdl::layout_text(w.sdl->fonts(), t->text, t->size, item.scale, bold,
                                                 item.rect.w, item.rect.h, true);
        int widest = 0;
        for (const auto& l : tl.lines)
            widest = std::max(widest, w.sdl->fonts().width(l, tl.px, bold));
        if (tl.height() > item.rect.h + 0.5f || static_cast<float>(widest) > item.rect.w)
            out.push_back(item.object->name() + " \"" + t->text + "\"");
    }
    return out;
}

TEST(MenuScreen, StatisticsFitInBothLanguages) {
    // The longest line the saved game gets: four opponents, one of them out.
    std::vector<std::string> f(147, "0");
    f[101] = "4";
    f[105] = "3", f[106] = "-1", f[107] = "2", f[108] = "1", f[109] = "3", f[146] = "1";
    std::string record;
    for (const auto& field : f)
        record += (record.empty() ? "" : ",") + field;
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(language ? "German" : "English");
        Menu menu(language, 0);
        ASSERT_NE(menu.m, nullptr);
        auto& store = menu.w.engine->store();
        store.set_int("OfflineGames", 12345);
        store.set_int("OnlineGames", 2345);
        settings::write(store, settings::keys::WINSXXX, 1234);
        settings::write(store, settings::keys::SaveGame, record);
        menu.m->StatisticsClick();
        menu.Run();
        EXPECT_TRUE(menu.m->Statistics->active());
        EXPECT_EQ(LabelsThatDoNotFit(menu.w), std::vector<std::string>{});
    }
}

} // namespace
