/*
 * Draws small scenes in a window and reads single pixels back to check place, depth order, card
 * sides, labels and looks. Each drawing test loads its objects, takes a shot and samples it, using
 * colour ranges and not exact values. The expected places follow from one mapping: the canvas is
 * 1280 x 720, the world's origin lies at 640, 360, a world unit is 72 pixels, and y points up in
 * the world but down on the canvas. One test looks only at the picture store and draws nothing.
 */
#include "tests/sdl/window.hpp"

#include "art/pictures.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using art::pictures::card;

bool reddish(Pixel p) {
    return p.r > 200 && p.g < 40 && p.b < 40;
}

// The scale applies to x and y alone, and the z of the position decides which sprite covers which.
// The scene owns the object, so the reference is good only while the scene keeps it.
engine::GameObject& sprite(engine::Scene& s, const std::string& name, const std::string& image,
                           engine::Vec3 at, float scale,
                           engine::Color colour = engine::Color::white()) {
    auto& o = s.create(name);
    auto& sp = o.add<engine::Sprite>();
    sp.image = image;
    sp.color = colour;
    o.transform().set_local_position(at);
    o.transform().set_local_scale({scale, scale, 1});
    return o;
}

// A red square of one world unit lands where the camera's view puts that world point.
TEST(SdlRender, SpriteIsDrawnAtItsWorldPlace) {
    struct Case {
        float x, y;
    };
    for (const Case c : {Case{0, 0}, Case{-5, 2}, Case{6, -3}, Case{-8.3f, 4.4f}}) {
        Window w;
        w.load([&](engine::Scene& s) {
            sprite(s, "Red", std::string(art::pictures::white), {c.x, c.y, 0}, 1, {1, 0, 0, 1});
        });
        auto shot = w.shot();
        // For the point -5, 2 this gives 640 - 360 = 280 and 360 - 144 = 216; y is subtracted
        // because it runs downwards on the canvas.
        const int cx = static_cast<int>(std::lround(640 + c.x * 72)),
                  cy = static_cast<int>(std::lround(360 - c.y * 72));
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
        EXPECT_TRUE(reddish(pixel_at(*shot, cx, cy)));
        // The square reaches 36 pixels from its centre each way, so an offset of 30 is still
        // inside and one of 42 is outside.
        EXPECT_TRUE(reddish(pixel_at(*shot, cx + 30, cy - 30)));
        EXPECT_FALSE(reddish(pixel_at(*shot, cx + 42, cy)));
        EXPECT_FALSE(reddish(pixel_at(*shot, cx, cy + 42)));
    }
}

TEST(SdlRender, NearerSpriteIsDrawnOverFartherOne) {
    Window w;
    w.load([](engine::Scene& s) {
        // Created first but nearer (smaller z): it must still be on top.
        sprite(s, "Near", std::string(art::pictures::white), {0, 0, -1}, 1, {1, 0, 0, 1});
        sprite(s, "Far", std::string(art::pictures::white), {0, 0, 1}, 2, {0, 0, 1, 1});
    });
    auto shot = w.shot();
    EXPECT_TRUE(reddish(pixel_at(*shot, 640, 360)));
    // The near square ends at x 676 and the far one, twice as wide, at 712, so x 690 shows only
    // the far one.
    EXPECT_GT(pixel_at(*shot, 640 + 50, 360).b, 200);
}

// How wide the card is drawn on its centre row, and whether the back's blue shows.
struct CardLook {
    int width = 0;
    // Counted over every sampled row, unlike the width. Only the proportion between the two is
    // used, since a turned card leaves fewer pixels of both.
    int blue = 0, cream = 0;
};

// Turns the card about its vertical axis by the given degrees and measures it in a window of its
// own, so no call sees what another one drew.
CardLook look_of(float turn) {
    Window w;
    w.load([&](engine::Scene& s) {
        auto& o = sprite(s, "Card", card(1, 1), {0, 0, 0}, 40);
        o.transform().set_local_euler({0, turn, 0});
    });
    auto shot = w.shot();
    // The background colour comes from the card's centre row but far to its left, where the card
    // cannot reach.
    const Pixel bg = pixel_at(*shot, 5, 360);
    CardLook look;
    for (int x = 540; x < 740; ++x)
        for (int y = 300; y < 420; y += 10) {
            const Pixel p = pixel_at(*shot, x, y);
            const bool differs =
                std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 12;
            if (y == 360 && differs) ++look.width;
            if (p.b > 100 && p.r < 60) ++look.blue;
            if (p.r > 235 && p.g > 235 && p.b > 225) ++look.cream;
        }
    return look;
}

TEST(SdlRender, CardShowsFaceNear180AndBackNear0AndNarrowsWhileTurning) {
    const float full = art::pictures::card_width * 40 * 72; // about 101 px
    struct Case {
        float turn;
        bool face;
    };
    // The card stands edge-on at 90 and 270 degrees. 85 and 95 lie close to either side of the
    // first, where the side must change although only about 9 pixels of width remain.
    for (const Case c : {Case{0, false}, Case{60, false}, Case{85, false}, Case{95, true},
                         Case{120, true}, Case{180, true}, Case{300, false}}) {
        SCOPED_TRACE(testing::Message() << "turned " << c.turn);
        const CardLook look = look_of(c.turn);
        // The cosine is negative while the face shows, hence the absolute value: at 120 degrees it
        // is -0.5, and about 50 pixels are expected.
        const float expected = full * std::fabs(std::cos(c.turn * 3.14159265f / 180));
        EXPECT_NEAR(static_cast<float>(look.width), expected, 4.0f);
        if (c.face) {
            EXPECT_GT(look.cream, look.blue * 4);
        } else {
            EXPECT_GT(look.blue, look.cream * 2);
        }
    }
}

TEST(SdlRender, ScreenLabelDrawsItsTextInsideItsRectangle) {
    auto bright_pixels = [](const std::string& text) {
        Window w;
        w.load([&](engine::Scene& s) {
            auto& o = screen_object(s, "Label", 100, 100, 300, 60);
            o.add<engine::Text>().text = text;
        });
        auto shot = w.shot();
        int inside = 0, outside = 0;
        // The scan goes 20 pixels beyond the rectangle on each side, so that text running over its
        // edge is counted as outside.
        for (int y = 80; y < 180; ++y)
            for (int x = 80; x < 420; ++x) {
                const Pixel p = pixel_at(*shot, x, y);
                const bool bright = p.r > 180 && p.g > 180 && p.b > 180;
                const bool in = x >= 100 && x < 400 && y >= 100 && y < 160;
                (in ? inside : outside) += bright;
            }
        return std::pair{inside, outside};
    };
    const auto [with_text, spill] = bright_pixels("Wählen");
    EXPECT_GT(with_text, 200);
    EXPECT_EQ(spill, 0);
    // An empty label has no bright pixel, which shows that the count above comes from the letters
    // and not from the background.
    EXPECT_EQ(bright_pixels("").first, 0);
}

TEST(SdlRender, WorldLabelIsDrawnAroundItsPoint) {
    Window w;
    w.load([](engine::Scene& s) {
        auto& o = s.create("Label");
        auto& t = o.add<engine::Text>();
        t.text = "Klopfen";
        t.world = true;
        t.color = {1, 1, 0, 1};
        o.transform().set_local_position({-4, 2, 0});
    });
    auto shot = w.shot();
    int yellow_near = 0, yellow_far = 0;
    for (int y = 0; y < 720; y += 2)
        for (int x = 0; x < 1280; x += 2) {
            const Pixel p = pixel_at(*shot, x, y);
            // The label's point maps to 352, 216. Yellow within 120 pixels across and 30 down of
            // it counts as near, and a single one elsewhere fails the test. Only every second row
            // and column is read, about a quarter of the pixels.
            if (p.r > 200 && p.g > 200 && p.b < 80)
                (std::abs(x - (640 - 4 * 72)) < 120 && std::abs(y - (360 - 2 * 72)) < 30
                     ? yellow_near
                     : yellow_far)++;
        }
    EXPECT_GT(yellow_near, 30);
    EXPECT_EQ(yellow_far, 0);
}

TEST(SdlRender, EveryCardAndBothLooksArePainted) {
    Window w;
    const auto& pics = w.sdl->pictures();
    for (int suit = 1; suit <= 4; ++suit)
        for (int rank = 1; rank <= 8; ++rank)
            ASSERT_NE(pics.find(card(suit, rank)), nullptr);
    // The two constants are made strings explicitly because a braced list in a range-for needs
    // elements of one type. EXPECT lets the loop go on, so each absent picture is named, whereas
    // the first absent card ends the test.
    for (const auto& name :
         {art::pictures::seat_box(0), art::pictures::seat_box(1), art::pictures::frame(0),
          art::pictures::frame(1), art::pictures::button(0), art::pictures::button(1),
          art::pictures::background(0), art::pictures::background(1),
          std::string(art::pictures::heart), std::string(art::pictures::card_back)})
        EXPECT_NE(pics.find(name), nullptr) << name;
}

// The two looks differ where a player sees them: the seat box drawn on the screen.
TEST(SdlRender, OldAndNewSeatBoxesLookDifferent) {
    auto centre_colour = [](int look) {
        Window w;
        w.load([&](engine::Scene& s) {
            sprite(s, "Box", art::pictures::seat_box(look), {0, 0, 0}, 1);
        });
        auto shot = w.shot();
        return pixel_at(*shot, 640, 360);
    };
    const Pixel old_look = centre_colour(0), new_look = centre_colour(1);
    // The differences of the three channels are summed, so more than 60 means over 20 a channel on
    // average.
    EXPECT_GT(std::abs(old_look.r - new_look.r) + std::abs(old_look.g - new_look.g) +
                  std::abs(old_look.b - new_look.b),
              60);
}

} // namespace
