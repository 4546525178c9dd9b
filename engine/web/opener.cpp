// How a page opens an address: in a new tab of the browser. The shipped pages lie beside the
// game's page (pages/), where the page's own file system has them as /pages.
#include "engine/platform.hpp"

#include <emscripten.h>

#include <string_view>

namespace engine {

namespace {

// clang-format off
EM_JS(void, open_in_tab, (const char* address), {
    window.open(UTF8ToString(address), "_blank", "noopener");
});
// clang-format on

} // namespace

bool Platform::start_opener(const std::string& url) {
    constexpr std::string_view shipped = "file:///pages/";
    // A blocked pop-up is not reported back: with "noopener" the browser answers nothing.
    if (std::string_view(url).starts_with(shipped))
        open_in_tab(("pages/" + url.substr(shipped.size())).c_str());
    else
        open_in_tab(url.c_str());
    return true;
}

} // namespace engine
