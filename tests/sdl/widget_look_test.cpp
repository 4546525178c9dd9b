#include "tests/sdl/window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int brightness(Pixel p) {
    return p.r + p.g + p.b;
}

// A rounded button at (100, 100) 240x80 on the canvas, clickable or not.
engine::sdl::Owned<SDL_Surface> button_shot(bool clickable) {
    Window w;
    w.load([&](engine::Scene& s) {
        auto& o = screen_object(s, "Button", 100, 100, 240, 80);
        o.add<engine::Image>().image = "button_1";
        o.add<engine::Button>().interactable = clickable;
    });
    return w.shot();
}

// A button that cannot be clicked is darker inside its shape and nowhere else: its rounded
// corners stay as the background under them.
TEST(SdlWidgetLook, ButtonThatCannotBeClickedIsDarkerInItsOwnShape) {
    const auto on = button_shot(true);
    const auto off = button_shot(false);
    ASSERT_TRUE(on && off);
    for (const auto& [x, y] :
         {std::pair{101, 101}, std::pair{338, 101}, std::pair{101, 178}, std::pair{338, 178}}) {
        SCOPED_TRACE("corner " + std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(brightness(pixel_at(*on, x, y)), brightness(pixel_at(*off, x, y)));
    }
    EXPECT_LT(brightness(pixel_at(*off, 220, 150)), brightness(pixel_at(*on, 220, 150)) * 3 / 4);
}

// A toggle without a label of its own draws its box in the middle of its picture, so the
// picture shows as an even rim around the box.
TEST(SdlWidgetLook, ToggleWithoutLabelCentresItsBoxOnItsPicture) {
    Window w;
    w.load([&](engine::Scene& s) {
        auto& o = screen_object(s, "Toggle", 200, 200, 60, 60);
        o.add<engine::Image>().image = "button_1";
        o.add<engine::Toggle>();
    });
    const auto shot = w.shot();
    ASSERT_TRUE(shot);
    // The box is white inside; find its left and right edge on the middle row.
    int left = -1, right = -1;
    for (int x = 190; x < 270; ++x) {
        const Pixel p = pixel_at(*shot, x, 230);
        if (p.r > 235 && p.g > 235 && p.b > 235) {
            if (left < 0) left = x;
            right = x;
        }
    }
    ASSERT_GE(left, 0);
    EXPECT_LE(std::abs((left + right) - 2 * 230), 2) << "box from " << left << " to " << right;
}

} // namespace
