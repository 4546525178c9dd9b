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
         {"jump 3", "wait soon", "tap", "key", "screenshot", "at -5", "Tap Play"}) {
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
