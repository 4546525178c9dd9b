// The game table as the window draws it, with four opponents in both looks: at the round end
// every hand laid out below its seat, the middle and the player's own hand stay in view beside
// the panel, whose texts fit; the end-of-game buttons stay inside the panel; the seat names in
// signal colours sit on plates that set them off.
#include "app/game_scene.hpp"
#include "engine/sdl/frame.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"
#include "tests/sdl/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::GameObject;

int Px(float wx) {
    return static_cast<int>((wx + 80.0f / 9.0f) * 72.0f);
}
int Py(float wy) {
    return static_cast<int>((5.0f - wy) * 72.0f);
}

double Share(const SDL_Surface& s, int cx, int cy, int w, int h, bool (*test)(Pixel)) {
    int hits = 0, all = 0;
    for (int y = cy - h / 2; y < cy + h / 2; ++y)
        for (int x = cx - w / 2; x < cx + w / 2; ++x, ++all)
            if (test(pixel_at(s, x, y))) ++hits;
    return all == 0 ? 0 : static_cast<double>(hits) / all;
}
// A card's face: its white ground and the cream frame of a picture card; not the table.
bool Bright(Pixel p) {
    return p.r + p.g + p.b > 480;
}

bool Shown(const GameObject* o) {
    return o && o->transform().local_scale().x > 0;
}

// A table with four opponents, played by tapping as a player would: keep the first hand, knock
// at the next turn (or pass when the knock is not open), until the round-end panel is shown and
// every card lies still.
struct FiveSeats {
    explicit FiveSeats(int look, int seatColours = 1) {
        auto& store = w.engine->store();
        settings::write(store, settings::keys::Player, 4);
        settings::write(store, settings::keys::Des, look);
        settings::write(store, settings::keys::PC, seatColours);
        w.load([](engine::Scene& s) { BuildGameScene(s); });
        t = FindTable(*w.engine->scene());
    }
    bool PlayToRoundEnd() {
        for (int turn = 0; turn < 20 && !Shown(t->RoundEndGameObject); ++turn) {
            w.engine->run_until(
                [&] { return Shown(t->RoundEndGameObject) || Shown(playerControll::Control); },
                120'000);
            if (Shown(t->RoundEndGameObject)) break;
            if (!w.engine->click("KlopfenButton")) w.engine->click("SchiebenButton");
            w.engine->run_for(100);
        }
        w.engine->run_until([&] { return !t->CardsMoving(); }, 10'000);
        w.engine->run_for(500);
        return Shown(t->RoundEndGameObject);
    }
    engine::sdl::Frame Layout() { return w.sdl->layout_of(*w.engine->scene()); }

    Window w;
    main* t = nullptr;
};

SDL_FRect Bounds(const engine::sdl::Quad& q) {
    const float hw = (std::fabs(q.u.x) + std::fabs(q.v.x)) / 2;
    const float hh = (std::fabs(q.u.y) + std::fabs(q.v.y)) / 2;
    return {q.centre.x - hw, q.centre.y - hh, 2 * hw, 2 * hh};
}
bool Overlap(const SDL_FRect& a, const SDL_FRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool Inside(const SDL_FRect& in, const SDL_FRect& out) {
    return in.x >= out.x - 0.5f && in.y >= out.y - 0.5f && in.x + in.w <= out.x + out.w + 0.5f &&
           in.y + in.h <= out.y + out.h + 0.5f;
}

// The panel's labels whose text needs more room than their rectangles give.
std::vector<std::string> PanelLabelsThatDoNotFit(Window& w, const engine::sdl::Frame& frame,
                                                 const GameObject& panel) {
    std::vector<std::string> out;
    for (const auto& item : frame.ui) {
        const auto* t = item.object->get<engine::Text>();
        bool inPanel = false;
        for (const GameObject* p = item.object; p; p = p->parent())
            inPanel = inPanel || p == &panel;
        if (!t || t->text.empty() || !inPanel || item.rect.w < 1 || item.rect.h < 1) continue;
        const auto tl = engine::sdl::layout_text(w.sdl->fonts(), t->text, t->size, item.scale,
                                                 false, item.rect.w, item.rect.h, true);
        int widest = 0;
        for (const auto& l : tl.lines)
            widest = std::max(widest, w.sdl->fonts().width(l, tl.px, false));
        if (tl.height() > item.rect.h + 0.5f || static_cast<float>(widest) > item.rect.w)
            out.push_back(item.object->name() + " \"" + t->text + "\"");
    }
    return out;
}

constexpr float kSeatX[4] = {-4.22f, -2.212f, -0.24f, 1.76f};
constexpr float kShownY[3] = {2.95f, 1.973f, 1.004f};
constexpr float kHandX[3] = {-3.0f, -0.26f, 2.45f};

TEST(TableView, RoundEndShowsEveryHandBesideThePanelInBothLooks) {
    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE("look " + std::to_string(look));
        FiveSeats f(look);
        ASSERT_TRUE(f.PlayToRoundEnd());
        const auto frame = f.Layout();
        const auto* panel = frame.find(f.t->RoundEndGameObject);
        ASSERT_NE(panel, nullptr);
        // No card lies under the panel, wherever the round end put it.
        int cardsSeen = 0;
        for (const auto& item : frame.world) {
            const auto& cards = f.t->Cards2;
            if (item.text || std::find(cards.begin(), cards.end(), item.object) == cards.end())
                continue;
            ++cardsSeen;
            EXPECT_FALSE(Overlap(Bounds(item.quad), panel->rect)) << item.object->name();
        }
        EXPECT_EQ(cardsSeen, 32);
        // And each shown card's face is seen in the picture.
        auto shot = f.w.shot();
        for (float x : kSeatX)
            for (float y : kShownY) {
                SCOPED_TRACE("shown card at " + std::to_string(x) + ", " + std::to_string(y));
                EXPECT_GT(Share(*shot, Px(x), Py(y), 50, 76, Bright), 0.5);
            }
        for (float x : {3.29f, 4.61f, 5.93f})
            EXPECT_GT(Share(*shot, Px(x), Py(1.0f), 40, 64, Bright), 0.5) << "middle at " << x;
        for (float x : kHandX)
            EXPECT_GT(Share(*shot, Px(x), Py(-3.0f), 70, 110, Bright), 0.5) << "own card at " << x;
        // Five lines (one for each seat), the title and the continue button in the panel.
        int lines = 0;
        for (const auto* line : f.t->PlatzText)
            lines += line->text.empty() ? 0 : 1;
        EXPECT_GE(lines, 4);
        EXPECT_EQ(PanelLabelsThatDoNotFit(f.w, frame, *f.t->RoundEndGameObject),
                  std::vector<std::string>{});
        const auto* cont = frame.find(f.t->Continue);
        ASSERT_NE(cont, nullptr);
        EXPECT_TRUE(Inside(cont->rect, panel->rect));
    }
}

TEST(TableView, GameEndPanelKeepsItsButtonsAndTextsInsideInBothLanguages) {
    for (int look = 0; look < 2; ++look)
        for (int language = 0; language < 2; ++language) {
            SCOPED_TRACE("look " + std::to_string(look) + ", language " + std::to_string(language));
            FiveSeats f(look);
            settings::write(f.w.engine->store(), settings::keys::Language, language);
            f.w.load([](engine::Scene& s) { BuildGameScene(s); });
            f.t = FindTable(*f.w.engine->scene());
            f.w.engine->run_for(100);
            // What the game end shows: the longest title, five lines, the two buttons.
            f.t->RoundEndGameObject->transform().set_local_scale({1, 1, 1});
            f.t->Continue->transform().set_local_scale({0, 0, 0});
            constexpr float s = 1.342282f;
            f.t->AlternativButtons->transform().set_local_scale({s, s, s});
            f.t->EndInfoTitel->text =
                language ? "Sie sind ausgeschieden(4.Platz)" : "You are eliminated(4th place)";
            for (auto* line : f.t->PlatzText)
                line->text = "5. Nickname1234: 30.5";
            const auto frame = f.Layout();
            const auto* panel = frame.find(f.t->RoundEndGameObject);
            ASSERT_NE(panel, nullptr);
            for (const char* name : {"RestartButton", "GameEndToMenuButton"}) {
                const auto* b = frame.find(f.w.engine->scene()->find(name));
                ASSERT_NE(b, nullptr) << name;
                EXPECT_TRUE(Inside(b->rect, panel->rect)) << name;
            }
            EXPECT_EQ(PanelLabelsThatDoNotFit(f.w, frame, *f.t->RoundEndGameObject),
                      std::vector<std::string>{});
            // The two buttons' captions are written at one size, as laid out in the window.
            std::vector<int> px;
            for (const char* name : {"RestartButtonText", "GameEndToMenuText"}) {
                const auto* item = frame.find(f.w.engine->scene()->find(name));
                ASSERT_NE(item, nullptr) << name;
                const auto* text = item->object->get<engine::Text>();
                px.push_back(engine::sdl::layout_text(f.w.sdl->fonts(), text->text, text->size,
                                                      item->scale, false, item->rect.w,
                                                      item->rect.h, true)
                                 .px);
            }
            EXPECT_EQ(px[0], px[1]);
            // The panel stays clear of where the hands and the middle are shown.
            const SDL_FRect hands{static_cast<float>(Px(-4.22f) - 30), 0,
                                  static_cast<float>(Px(5.93f) - Px(-4.22f) + 60),
                                  static_cast<float>(Py(0.4f))};
            EXPECT_FALSE(Overlap(panel->rect, hands));
        }
}

// Red, blue, green and orange names each on a plate they stand out from: many pixels of the
// plate's tone around the name, and the name's own colour on it.
TEST(TableView, SeatNamesInSignalColoursStandOnPlates) {
    struct Seat {
        int k;
        bool (*ink)(Pixel);
        bool (*plate)(Pixel);
    };
    const auto dark = [](Pixel p) { return p.r + p.g + p.b < 110; };
    const auto light = [](Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    const std::vector<Seat> seats{
        {0, [](Pixel p) { return p.r > 180 && p.g < 80 && p.b < 80; }, dark},
        {1, [](Pixel p) { return p.b > 180 && p.r < 80 && p.g < 80; }, light},
        {2, [](Pixel p) { return p.g > 180 && p.r < 80 && p.b < 80; }, dark},
        {3, [](Pixel p) { return p.r > 200 && p.g > 110 && p.g < 200 && p.b < 80; }, dark},
    };
    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE("look " + std::to_string(look));
        FiveSeats f(look);
        f.w.engine->run_for(8000); // the deal is over
        auto shot = f.w.shot();
        for (const Seat& s : seats) {
            SCOPED_TRACE("seat " + std::to_string(s.k + 1));
            const engine::Vec3 at =
                f.t->OpponentObj[static_cast<std::size_t>(s.k)]->transform().position();
            const int x = Px(at.x), y = Py(at.y);
            EXPECT_GT(Share(*shot, x, y, 110, 18, s.plate), 0.4);
            EXPECT_GT(Share(*shot, x, y, 110, 18, s.ink), 0.04);
        }
    }
    // Without the signal colours the names keep their plain look.
    FiveSeats plain(1, 0);
    plain.w.engine->run_for(3000);
    EXPECT_FALSE(plain.w.engine->scene()->find("Opponent2Plate")->active());
}

} // namespace
