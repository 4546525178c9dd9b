/*
 * Turns command-line flags into a started window and engine. add_to binds the flags to fields,
 * backend_options checks and converts them after parsing, and start_app builds a log, the back end
 * and the engine in that order, handing each to the next. It catches what the options and the
 * window throw; what the engine or `setup` throws goes on to the caller.
 */
#include "engine/sdl/run_options.hpp"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace engine::sdl {

// CLI11 keeps references to these fields and writes them while parsing, so this object must stay
// in place until the parse is done.
void RunOptions::add_to(CLI::App& cli) {
    cli.add_flag("--headless", headless,
                 "no window on the screen: SDL's offscreen driver, no sound, the virtual clock");
    cli.add_flag("--software", software, "draw with the software renderer even with a window");
    cli.add_option("--width", width, "window width in pixels")->check(CLI::Range(320, 8192));
    cli.add_option("--height", height, "window height in pixels")->check(CLI::Range(180, 8192));
    cli.add_option("--input", input_file,
                   "play a script of taps, keys and waits (one command a line)")
        ->check(CLI::ExistingFile);
    cli.add_option(
        "--screenshot", screenshots,
        "MS:FILE.png: save what the window shows at that time (may be given several times)");
    cli.add_option("--exit-after", exit_after_ms, "end the run after this many milliseconds")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--font", font, "the .ttf font to use (default: DejaVu Sans, found by itself)");
    cli.footer(script_help());
}

Screenshot parse_screenshot(const std::string& flag) {
    const auto colon = flag.find(':');
    std::int64_t ms = -1;
    if (colon != std::string::npos && colon > 0) {
        auto [p, ec] = std::from_chars(flag.data(), flag.data() + colon, ms);
        // from_chars stops at the first character that is no digit, so it must have reached the
        // colon: "15x:a.png" stops at the x and is refused.
        if (ec != std::errc{} || p != flag.data() + colon) ms = -1;
    }
    // Without a colon ms is still -1, so the first test throws before npos + 1 could wrap to 0.
    // "1500:" fails the second: 4 + 1 >= 5.
    if (ms < 0 || colon + 1 >= flag.size())
        throw std::runtime_error(
            "--screenshot wants MS:FILE.png, for example 1500:menu.png, not \"" + flag + "\"");
    return {ms, flag.substr(colon + 1)};
}

SdlOptions RunOptions::backend_options() const {
    SdlOptions o;
    o.headless = headless;
    o.software = software;
    o.width = width;
    o.height = height;
    o.font = font;
    for (const auto& s : screenshots)
        o.screenshots.push_back(parse_screenshot(s));
    if (!input_file.empty()) o.script = load_script(input_file);
    o.exit_after_ms = exit_after_ms;
    o.art = art;
    if (headless && !o.exit_after_ms) {
        // -1 tells "nothing scheduled" from a step at 0 ms, which gives an end at 1000.
        std::int64_t last = -1;
        for (const auto& s : o.screenshots)
            last = std::max(last, s.at_ms);
        for (const auto& s : o.script)
            last = std::max(last, s.at_ms);
        o.exit_after_ms = last < 0 ? 10000 : last + 1000;
    }
    return o;
}

void RunOptions::apply(EngineOptions& options) const {
    options.virtual_clock = headless;
}

std::optional<StartedApp> start_app(const RunOptions& run, EngineOptions options,
                                    const std::function<void(Engine&)>& setup, int& status) {
    SdlOptions backend_options;
    try {
        backend_options = run.backend_options();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        status = 2;
        return std::nullopt;
    }
    run.apply(options);
    // The back end logs to the engine's log, which exists only once the engine does: it starts
    // with a log of its own until then.
    StartedApp app;
    // Held by pointer so that its address survives the return of `app`: the back end gets a
    // reference to it.
    app.early = std::make_unique<Log>();
    Log& early = *app.early;
    early.set_level(options.log_level);
    early.set_stderr(options.log_stderr);
    early.set_stderr_level(options.log_stderr_level);
    early.set_file_level(options.log_file_level);
    if (!options.log_file.empty()) early.set_file(options.log_file);
    std::unique_ptr<SdlBackend> backend;
    try {
        backend = std::make_unique<SdlBackend>(std::move(backend_options), early);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        status = 1;
        return std::nullopt;
    }
    // Taken before the move: from the next line on the engine owns the back end and this pointer
    // only borrows it.
    app.sdl = backend.get();
    app.engine = std::make_unique<Engine>(std::move(options), std::move(backend));
    app.sdl->attach(*app.engine);
    if (!run.fullscreen_setting.empty()) app.sdl->follow_fullscreen_setting(run.fullscreen_setting);
    setup(*app.engine);
    return app;
}

int StartedApp::exit_status(int engine_status) const {
    // A failure status of the engine's own is kept; script errors only replace a 0.
    if (engine_status == 0 && sdl->script_errors() > 0) return 3;
    return engine_status;
}

} // namespace engine::sdl
