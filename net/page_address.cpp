/*
 * Rewrites a server url onto another host by cutting it into scheme, host, port and path, then
 * joining the port and the path to the new host. With an empty page host, or a scheme outside the
 * table, the url comes back unchanged.
 */
#include "net/page_address.hpp"

#include <array>
#include <utility>

namespace net {

std::string move_to_host(std::string_view url, std::string_view page_host, bool secure_page) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> schemes{{
        {"ws://", "wss://"},
        {"wss://", "wss://"},
        {"http://", "https://"},
        {"https://", "https://"},
    }};
    for (const auto& [scheme, secure] : schemes) {
        if (!url.starts_with(scheme)) continue;
        if (page_host.empty()) return std::string(url);
        auto rest = url.substr(scheme.size());
        const auto slash = rest.find('/');
        const auto hostport = rest.substr(0, slash);
        // The port follows the last ':' outside an IPv6 host's brackets.
        const auto colon = hostport.rfind(':');
        const auto bracket = hostport.rfind(']');
        // In "[::1]:8080" the last ':' is at 5, past the ']' at 4, so ":8080" is the port. In
        // "[::1]" it is at 2, inside the brackets, so there is none.
        const bool has_port = colon != std::string_view::npos &&
                              (bracket == std::string_view::npos || colon > bracket);
        std::string out(secure_page ? secure : scheme);
        out += page_host;
        if (has_port) out += hostport.substr(colon);
        if (slash != std::string_view::npos) out += rest.substr(slash);
        return out;
    }
    return std::string(url);
}

} // namespace net
