/*
 * Plays short input scripts against the demo scene in headless runs and judges each run from
 * outside, by its exit status and the PNG files it leaves. The fixture gives each of its tests a
 * folder of its own, writes the script there and passes it to run_app together with the scene's
 * builder. One test reads the pictures of two runs back as raw pixels to compare them, and another
 * checks how the text of a screenshot flag is split.
 */
#include "art/art.hpp"
#include "engine/sdl/run_options.hpp"
#include "tools/sdl-demo/demo_scene.hpp"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct RunFixture : testing::Test {
    fs::path dir;
    void SetUp() override {
        // Process id and test name together keep parallel test processes, and the tests within one
        // process, out of each other's folders.
        dir = fs::temp_directory_path() /
              ("mirvalo-sdl-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    int run(const std::string& script, std::vector<std::string> shots) {
        engine::sdl::RunOptions run;
        run.headless = true;
        run.art = art::load;
        run.input_file = (dir / "input.txt").string();
        // The temporary stream is destroyed at the end of this statement, so the script is flushed
        // and closed before run_app opens it.
        std::ofstream(run.input_file) << script;
        run.screenshots = std::move(shots);
        engine::EngineOptions options;
        options.log_stderr = false;
        return engine::sdl::run_app(run, options, [](engine::Engine& e) {
            e.register_scene(0, "Demo", [](engine::Scene& s) { demo::build_demo_scene(s); });
            e.load_scene(0);
        });
    }
};

TEST_F(RunFixture, HeadlessRunPlaysTheScriptAndWritesTheScreenshots) {
    const fs::path early = dir / "early.png", late = dir / "late.png";
    // The waits add up: the tap comes at 200 ms and the late picture at 500 ms, while the option
    // takes the early one at 100 ms, before the tap.
    const int status = run("wait 200\ntap DealButton\nwait 300\nscreenshot " + late.string() + "\n",
                           {"100:" + early.string()});
    EXPECT_EQ(status, 0);
    for (const auto& file : {early, late}) {
        SDL_Surface* s = IMG_Load(file.c_str());
        ASSERT_NE(s, nullptr) << file;
        EXPECT_EQ(s->w, 1280);
        EXPECT_EQ(s->h, 720);
        SDL_FreeSurface(s);
    }
}

// The pixels of a PNG file, to compare two screenshots.
std::vector<unsigned char> pixels_of(const fs::path& file) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return {};
    // Both pictures are brought to one pixel format, so their bytes can be compared whatever
    // format the loader chose.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) return {};
    const auto* p = static_cast<const unsigned char*>(s->pixels);
    std::vector<unsigned char> out(p, p + static_cast<std::size_t>(s->pitch) * s->h);
    SDL_FreeSurface(s);
    return out;
}

// A screenshot shows the window as the commands before it left it: a tap on the next line,
// at the same time, is not in the picture yet.
TEST_F(RunFixture, AScreenshotComesBeforeTheCommandsAfterIt) {
    const fs::path before = dir / "before.png", tapped = dir / "tapped.png";
    const fs::path untouched = dir / "untouched.png", idle = dir / "idle.png";
    ASSERT_EQ(run("wait 200\nscreenshot " + before.string() + "\ntap DealButton\nwait 300\n" +
                      "screenshot " + tapped.string() + "\n",
                  {}),
              0);
    ASSERT_EQ(run("wait 200\nscreenshot " + untouched.string() + "\nwait 300\nscreenshot " +
                      idle.string() + "\n",
                  {}),
              0);
    // A file that cannot be loaded gives an empty vector, and two of those would compare equal
    // below.
    ASSERT_FALSE(pixels_of(before).empty());
    EXPECT_TRUE(pixels_of(tapped) != pixels_of(idle)) << "the tap changes what the window shows";
    EXPECT_TRUE(pixels_of(before) == pixels_of(untouched)) << "the tap is in the screenshot";
}

TEST_F(RunFixture, ScriptStepThatFailsMakesTheRunFail) {
    EXPECT_EQ(run("wait 100\ntap NoSuchButton\n", {}), 3);
}

TEST(RunOptions, ScreenshotFlagIsTimeColonFile) {
    const auto s = engine::sdl::parse_screenshot("1500:out/menu.png");
    EXPECT_EQ(s.at_ms, 1500);
    EXPECT_EQ(s.file, "out/menu.png");
    for (const char* bad : {"menu.png", ":a.png", "15x:a.png", "-1:a.png", "100:"})
        EXPECT_THROW(engine::sdl::parse_screenshot(bad), std::runtime_error) << bad;
}

} // namespace
