#include "engine/sdl/run_options.hpp"
#include "engine/sdl/script.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kCommands[] = {"wait MS",  "at MS",     "tap NAME",        "tap X Y",
                                 "key NAME", "type TEXT", "screenshot FILE", "quit"};

// A wrong line says which line and what it could have been.
TEST(SdlScriptHelp, WrongLineListsTheCommands) {
    for (const char* bad :
         {"jump 3", "wait soon", "tap", "key", "screenshot", "at -5", "Tap Play",
          // Times beyond thirty days (a sum that would overflow) and points beyond any window.
          "at 9223372036854775807", "wait 2592000001", "tap nan 5", "tap 3 inf", "tap 1e30 2"}) {
        try {
            engine::sdl::parse_script(std::string("wait 1\n# note\n") + bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("script line 3"), std::string::npos) << what;
            for (const char* command : kCommands)
                EXPECT_NE(what.find(command), std::string::npos) << bad << ": " << command;
        }
    }
}

// Waits add up to the script's time; the time ends at thirty days, which is still reachable.
TEST(SdlScriptHelp, WaitsAddUpToThirtyDaysAndNoMore) {
    const auto steps = engine::sdl::parse_script("wait 2592000000\nquit\nat 5\ntap 7 8\n");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].at_ms, 2592000000);
    EXPECT_EQ(steps[1].at_ms, 5);
    EXPECT_THROW(engine::sdl::parse_script("wait 2592000000\nwait 1\nquit"), std::runtime_error);
    EXPECT_THROW(engine::sdl::parse_script("wait 9223372036854775807\nwait 9223372036854775807"),
                 std::runtime_error);
}

// Every program with the window's flags explains the script language under --help.
TEST(SdlScriptHelp, HelpEndsWithTheScriptLanguage) {
    CLI::App cli{"test"};
    engine::sdl::RunOptions run;
    run.add_to(cli);
    const std::string help = cli.help();
    const std::size_t footer = help.find("Input scripts (--input FILE)");
    ASSERT_NE(footer, std::string::npos) << help;
    EXPECT_GT(footer, help.find("--exit-after"));
    for (const char* command : kCommands)
        EXPECT_NE(help.find(command, footer), std::string::npos) << command;
}

} // namespace
