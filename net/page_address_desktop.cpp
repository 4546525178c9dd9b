/*
 * Returns the url unchanged, as a string of its own.
 */
#include "net/page_address.hpp"

namespace net {

std::string on_page_host(std::string_view url) {
    return std::string(url);
}

} // namespace net
