// The headless app's input-script reader on any text: it reads a script or throws
// std::runtime_error, and what it reads can be played (times that only go forward and stay in
// reach, points inside the number range, every step with what it needs).
#include "engine/sdl/script.hpp"
#include "fuzz_check.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using engine::sdl::ScriptStep;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto steps = engine::sdl::parse_script(text);
        int line = 0;
        for (const auto& s : steps) {
            FUZZ_CHECK(s.line > line);
            line = s.line;
            FUZZ_CHECK(s.at_ms >= 0);
            // The run ends a second after the last step: that sum must not overflow.
            FUZZ_CHECK(s.at_ms <= INT64_MAX - 1000);
            switch (s.kind) {
            case ScriptStep::Kind::TapPoint:
                FUZZ_CHECK(std::fabs(s.x) <= 1e6f && std::fabs(s.y) <= 1e6f);
                break;
            case ScriptStep::Kind::TapName:
            case ScriptStep::Kind::Key:
            case ScriptStep::Kind::Screenshot:
                FUZZ_CHECK(!s.text.empty());
                break;
            case ScriptStep::Kind::Type:
            case ScriptStep::Kind::Quit:
                break;
            }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
