// The window draws the pictures a program registers and no others: the art the program brings
// is what the painter draws, at the world size it was registered with, and a name nobody
// registered is reported once and drawn as nothing.
#include "tests/sdl/window.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

bool greenish(Pixel p) {
    return p.g > 180 && p.r < 40 && p.b < 40;
}

engine::sdl::SdlOptions with_patch() {
    engine::sdl::SdlOptions o;
    o.art = [](engine::sdl::Pictures& pictures, engine::sdl::Fonts&, engine::Audio& audio) {
        // Two world units wide, one high.
        pictures.add("patch", engine::sdl::Canvas(8, 4, {0, 200, 0, 255}), 2, 1);
        static constexpr std::array<std::int16_t, 4> beep{0, 9000, 0, -9000};
        audio.add("beep", beep, 22050);
    };
    return o;
}

TEST(SdlRegisteredArt, PainterDrawsWhatWasRegisteredAndReportsUnknownNames) {
    struct Case {
        const char* image;
        bool drawn;
    };
    for (const Case c : {Case{"patch", true}, Case{"nothing", false}, Case{"card_back", false}}) {
        SCOPED_TRACE(c.image);
        Window w(with_patch());
        w.log.set_capture(true);
        w.load([&](engine::Scene& s) { s.create("Patch").add<engine::Sprite>().image = c.image; });
        w.shot();
        auto shot = w.shot();
        // 72 pixels a world unit: the patch covers 144 x 72 around the centre.
        EXPECT_EQ(greenish(pixel_at(*shot, 640, 360)), c.drawn);
        EXPECT_EQ(greenish(pixel_at(*shot, 640 + 66, 360 - 30)), c.drawn);
        EXPECT_FALSE(greenish(pixel_at(*shot, 640 + 80, 360)));
        EXPECT_FALSE(greenish(pixel_at(*shot, 640, 360 + 42)));
        EXPECT_EQ(w.sdl->pictures().find(c.image) != nullptr, c.drawn);
        const std::string missing = std::string("no picture named \"") + c.image + "\"";
        int reports = 0;
        for (const auto& line : w.log.captured())
            reports += line.find(missing) != std::string::npos;
        EXPECT_EQ(reports, c.drawn ? 0 : 1) << "once a name, however often it is asked for";
    }
}

TEST(SdlRegisteredArt, MixerPlaysRegisteredClipsAndReportsUnknownOnes) {
    Window w(with_patch());
    if (!w.sdl->mixer().has_device()) GTEST_SKIP() << "no sound device, not even the dummy one";
    w.log.set_capture(true);
    w.engine->audio().play("beep", {});
    w.engine->audio().play("knock", {});
    EXPECT_FALSE(w.log.contains("no sound named \"beep\""));
    EXPECT_TRUE(w.log.contains("no sound named \"knock\""));
}

} // namespace
