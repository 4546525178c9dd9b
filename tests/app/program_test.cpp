// The mirvalo program from outside: its help, what it prints to the terminal and keeps in the
// log file, the addresses it hands to the system, where it finds its shipped pages, and
// `make play`'s script without a display. Each run is a process of its own in a fresh folder.
#include "engine/log.hpp"
#include "engine/platform.hpp"
#include "engine/settings_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t Count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1))
        ++n;
    return n;
}

class Program : public testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mirvalo-program-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "bin");
        // A stand-in for the system's opener: it notes the address it was given.
        const fs::path opener = dir / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '"
                              << (dir / "opened").string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir); }

    void Script(const std::string& text) { std::ofstream(dir / "input.txt") << text; }
    // Runs the program in the folder with these arguments; the terminal's lines go to files.
    // `environment`: assignments for the program's environment, "NAME=VALUE ...".
    int Run(const std::string& arguments, const std::string& environment = {}) {
        const std::string command = "cd '" + dir.string() + "' && PATH='" + (dir / "bin").string() +
                                    ":'\"$PATH\" " + environment + " '" MIRVALO_PROGRAM "' " +
                                    arguments + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Out() { return Read(dir / "out.txt"); }
    std::string Err() { return Read(dir / "err.txt"); }
    std::string Opened() { return Read(dir / "opened"); }
};

TEST_F(Program, HelpNamesTheLogLevelsAndExplainsTheScriptLanguage) {
    ASSERT_EQ(Run("--help"), 0);
    const std::string help = Out();
    for (const char* part :
         {"--log-level", "--log-file-level", "Input scripts (--input FILE)", "wait MS", "tap NAME",
          "tap X Y", "key NAME", "type TEXT", "screenshot FILE", "quit"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

// The terminal shows warnings and errors unless told otherwise; the log file keeps every line.
TEST_F(Program, TerminalShowsWarningsUnlessToldAndTheFileKeepsEverything) {
    Script("wait 300\ntap NoSuchButton\n");
    EXPECT_EQ(Run("--headless --home home --input input.txt --log-file run.log"), 3);
    const std::string terminal = Err();
    EXPECT_EQ(Count(terminal, "[info]"), 0u) << terminal;
    EXPECT_NE(terminal.find("[error] script line 2: no object named \"NoSuchButton\""),
              std::string::npos)
        << terminal;
    const std::string file = Read(dir / "run.log");
    EXPECT_NE(file.find("[info] scene 0 (Menu) loaded"), std::string::npos) << file;
    EXPECT_NE(file.find("[error] script line 2"), std::string::npos) << file;

    EXPECT_EQ(Run("--headless --home home --input input.txt --log-level info"), 3);
    EXPECT_NE(Err().find("[info] scene 0 (Menu) loaded"), std::string::npos);
    EXPECT_EQ(Run("--headless --home home --input input.txt --log-level off"), 3);
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(Run("--headless --home home --input input.txt --log-file quiet.log "
                  "--log-file-level error"),
              3);
    const std::string quiet = Read(dir / "quiet.log");
    EXPECT_EQ(Count(quiet, "[info]"), 0u) << quiet;
    EXPECT_EQ(Count(quiet, "[error]"), 1u) << quiet;
    EXPECT_NE(Run("--headless --log-level loud"), 0);
}

TEST_F(Program, WrongScriptLineListsTheCommands) {
    Script("wait 100\nclick Play\n");
    EXPECT_EQ(Run("--headless --home home --input input.txt"), 2);
    const std::string terminal = Err();
    EXPECT_NE(terminal.find("script line 2: unknown command \"click\""), std::string::npos)
        << terminal;
    EXPECT_NE(terminal.find("tap NAME"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("screenshot FILE"), std::string::npos) << terminal;
}

// In a window the consent page's policy button opens the shipped policy with the system's
// opener; headless the address is only recorded.
TEST_F(Program, PrivacyButtonOpensTheShippedPolicyOnlyInAWindow) {
    Script("wait 400\ntap PrivacyPolicyLink\nwait 600\nquit\n");
    ASSERT_EQ(Run("--headless --home home --input input.txt"), 0) << Err();
    EXPECT_EQ(Opened(), "");
    // A window on SDL's offscreen driver, on the real clock.
    ASSERT_EQ(Run("--home home --software --input input.txt --exit-after 5000"), 0) << Err();
    const std::string policy =
        "file://" + fs::canonical(fs::path(MIRVALO_PAGES_DIR) / "privacy-policy.html").string();
    for (int i = 0; i < 50 && Opened().empty(); ++i)
        ::usleep(20000); // the opener runs on its own
    EXPECT_EQ(Opened(), policy + "\n");
}

// On a machine without a sound card the game plays on silently and says so in one line; the
// sound library's own lines stay off the terminal. With a card nothing is said at all.
TEST_F(Program, ASoundDeviceThatCannotOpenIsOneWarning) {
    Script("wait 300\nquit\n");
    ASSERT_EQ(Run("--headless --home home --input input.txt", "SDL_AUDIODRIVER=alsa"), 0) << Err();
    const std::string terminal = Err();
    EXPECT_EQ(Count(terminal, "ALSA lib"), 0u) << terminal;
    EXPECT_LE(Count(terminal, "\n"), 1u) << terminal;
    if (!terminal.empty()) {
        EXPECT_NE(terminal.find("[warning] no sound device, playing silently"), std::string::npos)
            << terminal;
    }
}

// F11 in a run switches fullscreen and the choice is stored for the next start.
TEST_F(Program, F11IsStoredAsTheFullscreenSetting) {
    Script("wait 300\nkey F11\n");
    ASSERT_EQ(Run("--headless --home home --input input.txt"), 0) << Err();
    engine::Log log;
    log.set_stderr(false);
    EXPECT_EQ(engine::SettingsStore::open_folder(dir / "home", log)->get_int("Fullscreen", -1), 1);
    ASSERT_EQ(Run("--headless --home home --input input.txt"), 0) << Err();
    EXPECT_EQ(engine::SettingsStore::open_folder(dir / "home", log)->get_int("Fullscreen", -1), 0);
}

TEST(PagesFolder, FoundBesideTheInstalledProgramElseInTheSourceTree) {
    const fs::path root =
        fs::temp_directory_path() / ("mirvalo-pages-" + std::to_string(::getpid()));
    const fs::path installed = root / "usr" / "share" / "mirvalo" / "pages";
    const fs::path source = root / "src" / "pages";
    fs::create_directories(root / "usr" / "bin");
    fs::create_directories(source);
    using engine::Platform;
    EXPECT_EQ(Platform::find_pages_folder(root / "usr" / "bin" / "mirvalo", source), source);
    fs::create_directories(installed);
    EXPECT_EQ(Platform::find_pages_folder(root / "usr" / "bin" / "mirvalo", source), installed);
    EXPECT_EQ(Platform::find_pages_folder(root / "opt" / "bin" / "mirvalo", root / "none"),
              fs::path());
    fs::remove_all(root);
}

// `make play` without a display: one line on what to do, and no game.
TEST(PlayScript, WithoutADisplaySaysSoInOneLine) {
    const fs::path err =
        fs::temp_directory_path() / ("mirvalo-play-" + std::to_string(::getpid()) + ".txt");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY bash '" MIRVALO_PLAY_SCRIPT
                                "' >'" +
                                err.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = Read(err);
    EXPECT_EQ(Count(text, "\n"), 1u) << text;
    EXPECT_NE(text.find("no display"), std::string::npos) << text;
    EXPECT_NE(text.find("xvfb-run"), std::string::npos) << text;
    fs::remove(err);
}

} // namespace
