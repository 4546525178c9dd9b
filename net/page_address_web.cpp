#include "net/page_address.hpp"

#include <emscripten/emscripten.h>

#include <array>

namespace net {

namespace {
// The page's host ("" for a page opened from a file) and whether it came over https.
EM_JS(int, page_location, (char* host, int size), {
    stringToUTF8(location.hostname || "", host, size);
    return location.protocol == "https:" ? 1 : 0;
});
} // namespace

std::string on_page_host(std::string_view url) {
    std::array<char, 256> host{};
    const bool secure = page_location(host.data(), static_cast<int>(host.size())) != 0;
    return move_to_host(url, host.data(), secure);
}

} // namespace net
