#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine::sdl {

// A script of what a player does, one command a line; `#` starts a comment:
//
//   wait 500            the script's time moves on by 500 ms
//   at 12000            the script's time is 12000 ms of engine time
//   tap Play            taps the widget of that object name, as Engine::click does
//   tap 640 360         taps the window at that point (window pixels)
//   key Escape          presses a key by its SDL name ("back" is the back key)
//   type Müller         types the rest of the line into the focused input field
//   screenshot a.png    saves what the window shows
//   quit                ends the run
//
// Each command happens at the first frame at or after the script's time at that line.
struct ScriptStep {
    enum class Kind { TapName, TapPoint, Key, Type, Screenshot, Quit };
    Kind kind = Kind::TapName;
    std::int64_t at_ms = 0;
    std::string text; // name, key name, typed text or file
    float x = 0, y = 0;
    int line = 0;
};

// What the commands are and do, for a program's --help.
std::string script_help();

// Throws std::runtime_error naming the line and listing the commands for a line it cannot read.
std::vector<ScriptStep> parse_script(std::string_view source);
std::vector<ScriptStep> load_script(const std::filesystem::path& file);

} // namespace engine::sdl
