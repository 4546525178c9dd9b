/*
 * Reads input scripts, the text files that play a user's taps, keys and screenshots, into a list
 * of timed steps. load_script reads the file and parse_script goes through it line by line,
 * keeping a running time that wait and at change and that each other command is stamped with. The
 * first bad line throws, so a caller gets either the complete list or none of it.
 */
#include "engine/sdl/script.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace engine::sdl {

namespace {

// A carriage return is dropped at the end as well, so files with Windows line ends read the same.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// True when the whole string is a number: "12ms" and an empty string both fail. On failure out may
// already hold the part that was read, so callers use it after success alone.
template <typename T> bool number(std::string_view s, T& out) {
    const auto* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc{} && p == end;
}

// The commands one to a line, as the help and a wrong line's message list them.
constexpr std::string_view kCommands =
    "  wait MS          the script's time moves on by MS milliseconds\n"
    "  at MS            the script's time is MS milliseconds after the start\n"
    "  tap NAME         taps the button, toggle or input field of that object name\n"
    "  tap X Y          taps the window at that point (window pixels)\n"
    "  key NAME         presses a key by its SDL name (Escape, Return, F11; back: the back key)\n"
    "  type TEXT        types the rest of the line into the focused input field\n"
    "  screenshot FILE  saves what the window shows as PNG\n"
    "  quit             ends the run\n";

// A script's time stays within thirty days, so that the run's end after it is a plain sum.
constexpr std::int64_t kMaxScriptMs = 30LL * 24 * 3600 * 1000;
// Window pixels: a point far beyond any screen is a typing error.
constexpr float kMaxPoint = 1e6f;

} // namespace

std::string script_help() {
    return std::string("Input scripts (--input FILE), one command a line, # starts a comment (not "
                       "after type):\n") +
           std::string(kCommands) +
           "Each command happens at the first frame at or after the script's time at its line.\n"
           "A headless run ends one second after its last command unless --exit-after says "
           "otherwise.";
}

std::vector<ScriptStep> parse_script(std::string_view source) {
    std::vector<ScriptStep> steps;
    std::int64_t now = 0;
    int line_no = 0;
    std::size_t pos = 0;
    // The last line needs no newline at its end: nl becomes the source's size, and pos then passes
    // it and ends the loop.
    while (pos <= source.size()) {
        std::size_t nl = source.find('\n', pos);
        if (nl == std::string_view::npos) nl = source.size();
        std::string_view line = source.substr(pos, nl - pos);
        pos = nl + 1;
        ++line_no;
        // A '#' starts a comment, except in typed text.
        std::string_view code = trim(line);
        // "tap Play # start" becomes "tap Play", while "type a#b" keeps its sign. Trimming comes
        // first so that an indented type is recognised too.
        if (!code.starts_with("type ")) code = trim(code.substr(0, code.find('#')));
        if (code.empty()) continue;
        const std::size_t sp = code.find(' ');
        const std::string_view cmd = code.substr(0, sp);
        const std::string_view rest = sp == std::string_view::npos ? "" : trim(code.substr(sp + 1));
        auto fail = [&](const std::string& why) {
            throw std::runtime_error("script line " + std::to_string(line_no) + ": " + why +
                                     "\nThe commands are:\n" + std::string(kCommands));
        };
        ScriptStep step;
        step.line = line_no;
        if (cmd == "wait" || cmd == "at") {
            std::int64_t ms = 0;
            // fail throws, so the code after a failed check is not reached and needs no else.
            if (!number(rest, ms) || ms < 0) fail("expected a number of milliseconds");
            // now stays within 0 and the limit. Comparing ms with what is left, not adding first,
            // keeps a huge number from overflowing the sum.
            if (ms > kMaxScriptMs || (cmd == "wait" && ms > kMaxScriptMs - now))
                fail("the script's time would pass thirty days");
            // at may also set the time back. The steps stay in the file's order even then, and are
            // not sorted by time.
            now = cmd == "wait" ? now + ms : ms;
            continue;
        }
        if (cmd == "tap") {
            // Two numbers make a point, and anything else is a name: "tap 640 360" is a point,
            // "tap Play Again" the name "Play Again", and "tap 640" the name "640".
            const std::size_t gap = rest.find(' ');
            float x = 0, y = 0;
            if (gap != std::string_view::npos && number(rest.substr(0, gap), x) &&
                number(trim(rest.substr(gap + 1)), y)) {
                // Written as a negated test so that "nan", which from_chars accepts, fails as
                // well: its comparisons are false.
                if (!(std::fabs(x) <= kMaxPoint && std::fabs(y) <= kMaxPoint))
                    fail("the point lies outside any window");
                step.kind = ScriptStep::Kind::TapPoint;
                step.x = x;
                step.y = y;
            } else {
                if (rest.empty()) fail("tap needs a widget name or a point");
                step.kind = ScriptStep::Kind::TapName;
                step.text = std::string(rest);
            }
        } else if (cmd == "key") {
            if (rest.empty()) fail("key needs a key name");
            step.kind = ScriptStep::Kind::Key;
            step.text = std::string(rest);
        } else if (cmd == "type") {
            // Empty text is allowed here. Spaces around the text were trimmed before, so they are
            // not typed.
            step.kind = ScriptStep::Kind::Type;
            step.text = std::string(rest);
        } else if (cmd == "screenshot") {
            if (rest.empty()) fail("screenshot needs a file name");
            step.kind = ScriptStep::Kind::Screenshot;
            step.text = std::string(rest);
        } else if (cmd == "quit") {
            step.kind = ScriptStep::Kind::Quit;
        } else {
            fail("unknown command \"" + std::string(cmd) + "\"");
        }
        step.at_ms = now;
        steps.push_back(std::move(step));
    }
    return steps;
}

std::vector<ScriptStep> load_script(const std::filesystem::path& file) {
    // Binary mode hands the bytes on unchanged; trim then deals with the carriage returns.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the input script " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return parse_script(text.str());
}

} // namespace engine::sdl
