// The mirvalo program, run headless through a scripted round against three computer players:
// consent, a new game, keeping the first hand, an exchange, a knock, the round's end, continue,
// back to the menu through the quit dialog, and resuming. The screenshots it took are checked
// for what a player would see, not only the exit status.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Rgba {
    int r, g, b;
};

// A screenshot, read back as 8-bit RGBA on the 1280x720 window.
class Picture {
public:
    explicit Picture(const fs::path& file) {
        SDL_Surface* loaded = IMG_Load(file.string().c_str());
        if (!loaded) return;
        surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
    }
    ~Picture() { SDL_FreeSurface(surface_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool ok() const { return surface_ && surface_->w == 1280 && surface_->h == 720; }
    Rgba at(int x, int y) const {
        const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
        const Uint8* p = row + x * 4;
        return {p[0], p[1], p[2]};
    }
    // The share of the pixels in the rectangle centred at (cx, cy) that pass `test`.
    double share(int cx, int cy, int w, int h, const std::function<bool(Rgba)>& test) const {
        int hits = 0, all = 0;
        for (int y = cy - h / 2; y < cy + h / 2; ++y)
            for (int x = cx - w / 2; x < cx + w / 2; ++x, ++all)
                if (test(at(x, y))) ++hits;
        return all == 0 ? 0 : static_cast<double>(hits) / all;
    }

private:
    SDL_Surface* surface_ = nullptr;
};

bool Light(Rgba c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}
bool DarkBlue(Rgba c) {
    return c.b > 90 && c.b > c.r + 50 && c.r < 110;
}
bool White(Rgba c) {
    return c.r > 215 && c.g > 215 && c.b > 215;
}
bool Red(Rgba c) {
    return c.r > 170 && c.g < 90 && c.b < 90;
}
bool Teal(Rgba c) {
    return c.r < 90 && c.g > 110 && c.b > 120;
}
// Brighter than the dark ground of a page: a text, or one showing through from under it.
bool AboveGround(Rgba c) {
    return c.r + c.g + c.b > 130;
}

// Where things lie on the 1280x720 window: world (x, y) -> pixels, 72 pixels a unit.
int Px(float wx) {
    return static_cast<int>((wx + 80.0f / 9.0f) * 72.0f);
}
int Py(float wy) {
    return static_cast<int>((5.0f - wy) * 72.0f);
}
constexpr float kHandX[3] = {-3.0f, -0.26f, 2.45f};
constexpr float kHandY = -3.0f;

// One headless run of the real program per test suite, in a folder of its own with a fresh
// store; the tests look at its screenshots. Each suite (the template's argument) has its own run.
template <class Suite> class ScriptedRun : public testing::Test {
protected:
    static void Run(const std::string& name, const std::string& arguments) {
        dir_ = fs::temp_directory_path() / ("mirvalo-" + name + "-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "home");
        const std::string command = "cd '" + dir_.string() +
                                    "' && '" MIRVALO_PROGRAM "' --headless --home home " +
                                    arguments + " --log-file run.log 2>/dev/null";
        status_ = std::system(command.c_str());
        SDL_SetMainReady();
        IMG_Init(IMG_INIT_PNG);
    }
    static void TearDownTestSuite() {
        IMG_Quit();
        fs::remove_all(dir_);
    }
    static Picture Shot(const char* name) { return Picture(dir_ / name); }

    static inline fs::path dir_;
    static inline int status_ = -1;
};

class AppRun : public ScriptedRun<AppRun> {
protected:
    static void SetUpTestSuite() {
        Run("app", "--seed 2 --input '" MIRVALO_ROUND_SCRIPT "' --exit-after 47000");
    }
    static void ExpectHandFaceUp(const Picture& p) {
        for (float x : kHandX) {
            SCOPED_TRACE("own card at x " + std::to_string(x));
            EXPECT_GT(p.share(Px(x), Py(kHandY), 60, 90, Light), 0.5);
            EXPECT_LT(p.share(Px(x), Py(kHandY), 60, 90, DarkBlue), 0.05);
        }
    }
};

TEST_F(AppRun, TheScriptedRunEndsCleanly) {
    EXPECT_EQ(status_, 0) << "see run.log of the run";
}

// The card and knock sounds the table plays are sounds the program has.
TEST_F(AppRun, EverySoundTheTablePlaysExists) {
    std::ifstream log(dir_ / "run.log");
    ASSERT_TRUE(log) << "no run.log";
    std::string line;
    while (std::getline(log, line))
        EXPECT_EQ(line.find("no sound named"), std::string::npos) << line;
}

TEST_F(AppRun, ConsentPageOnAFreshStoreHidesTheMainPage) {
    const Picture p = Shot("consent.png");
    ASSERT_TRUE(p.ok());
    EXPECT_GT(p.share(640, 120, 400, 40, Teal), 0.5); // the privacy-policy link
    // Where the main page has its title, the consent page shows only its ground.
    EXPECT_LT(p.share(640, 70, 240, 36, AboveGround), 0.01);
}

TEST_F(AppRun, MainPageShowsItsButtonLabels) {
    const Picture p = Shot("menu.png");
    ASSERT_TRUE(p.ok());
    // "Singelplayer" in white on the dark new-game button: some text pixels, not a white block.
    const double text = p.share(640, 198, 300, 36, White);
    EXPECT_GT(text, 0.04);
    EXPECT_LT(text, 0.6);
}

TEST_F(AppRun, FirstTurnShowsTheOwnCardsFaceUpAndTheDeckFaceDown) {
    const Picture p = Shot("first_turn.png");
    ASSERT_TRUE(p.ok());
    ExpectHandFaceUp(p);
    EXPECT_GT(p.share(Px(-7.33f), Py(1.0f), 50, 80, DarkBlue), 0.3); // the deck
    // The two first-turn buttons carry their captions.
    EXPECT_GT(p.share(1150, 630, 160, 30, White), 0.04);
}

TEST_F(AppRun, KnockShowsItsNotice) {
    const Picture p = Shot("knock.png");
    ASSERT_TRUE(p.ok());
    ExpectHandFaceUp(p);
    // The notice is a light bubble with the word in dark letters, in front of the middle cards.
    EXPECT_GT(p.share(640, 360, 200, 50, Light), 0.4);
    EXPECT_GT(p.share(640, 360, 200, 50, [](Rgba c) { return c.r < 60 && c.g < 60 && c.b < 60; }),
              0.03);
}

TEST_F(AppRun, RoundEndPanelListsThePlacesBesideTheHands) {
    const Picture p = Shot("round_end.png");
    ASSERT_TRUE(p.ok());
    // The panel lies in the lower right corner, its top at y 349, centred at x 1078.
    EXPECT_GT(p.share(1078, 389, 300, 40, White), 0.05); // the title
    for (int line = 0; line < 4; ++line) {
        SCOPED_TRACE("placing line " + std::to_string(line + 1));
        EXPECT_GT(p.share(1078, 441 + 40 * line, 220, 30, White), 0.04);
    }
    EXPECT_GT(p.share(1078, 665, 160, 30, White), 0.04); // "Continue"
    // The three opponents' hands stand face up in columns below their seats, the middle
    // beside them, the player's own hand below: none of them under the panel.
    constexpr float kSeatX[3] = {-4.22f, -2.212f, -0.24f};
    constexpr float kShownY[3] = {2.95f, 1.973f, 1.004f};
    for (float x : kSeatX)
        for (float y : kShownY) {
            SCOPED_TRACE("shown card at " + std::to_string(x) + ", " + std::to_string(y));
            EXPECT_GT(p.share(Px(x), Py(y) - 10, 40, 20, Light), 0.4);
        }
    for (float x : {3.29f, 4.61f, 5.93f}) {
        SCOPED_TRACE("middle card at x " + std::to_string(x));
        EXPECT_GT(p.share(Px(x), Py(1.0f), 30, 50, Light), 0.4);
    }
    ExpectHandFaceUp(p);
}

TEST_F(AppRun, QuitDialogAsksWithTwoButtons) {
    const Picture p = Shot("quit_dialog.png");
    ASSERT_TRUE(p.ok());
    EXPECT_GT(p.share(640, 310, 420, 70, White), 0.04);
    EXPECT_GT(p.share(510, 430, 100, 30, White), 0.04);
    EXPECT_GT(p.share(770, 430, 100, 30, White), 0.04);
}

TEST_F(AppRun, ResumedGameKeepsTheHandAndTheLostLife) {
    const Picture menu = Shot("menu_again.png");
    ASSERT_TRUE(menu.ok());
    EXPECT_GT(menu.share(640, 260, 300, 36, White), 0.04) << "the resume button's caption";
    const Picture p = Shot("resumed.png");
    ASSERT_TRUE(p.ok());
    ExpectHandFaceUp(p);
    // The knock lost a life in the first round: two of the three own hearts remain.
    int hearts = 0;
    for (int i = 0; i < 3; ++i)
        if (p.share(Px(-7.0f + 0.6f * static_cast<float>(i)), Py(-4.3f), 16, 16, Red) > 0.3)
            ++hearts;
    EXPECT_EQ(hearts, 2);
}

// The menu in German, run once on a fresh store of its own.
class MenuRun : public ScriptedRun<MenuRun> {
protected:
    static void SetUpTestSuite() { Run("menu", "--input '" MIRVALO_MENU_SCRIPT "'"); }
};

TEST_F(MenuRun, TheScriptedRunEndsCleanly) {
    EXPECT_EQ(status_, 0) << "see run.log of the run";
}

TEST_F(MenuRun, LanguageButtonsStandInsideTheBackgroundsTable) {
    const Picture p = Shot("main_de.png");
    ASSERT_TRUE(p.ok());
    EXPECT_GT(p.share(250, 428, 100, 30, Teal), 0.3);  // "English", clickable after the switch
    EXPECT_LT(p.share(102, 580, 100, 30, Teal), 0.01); // where they crossed the table's edge
}

TEST_F(MenuRun, GermanOptionTextsStayInsideTheirPlaces) {
    const Picture p = Shot("options_de.png");
    ASSERT_TRUE(p.ok());
    // "Seite 2" inside its button, nothing of it above the button's edge.
    EXPECT_GT(p.share(1094, 667, 200, 30, White), 0.04);
    EXPECT_LT(p.share(1094, 630, 272, 8, White), 0.001);
    const Picture p2 = Shot("options2_de.png");
    ASSERT_TRUE(p2.ok());
    // The longest toggle label ends before the page's frame.
    EXPECT_GT(p2.share(960, 200, 400, 24, White), 0.03);
    EXPECT_LT(p2.share(1250, 200, 40, 40, White), 0.001);
}

} // namespace
