/*
 * Splits a server address into scheme, host, port and path by plain text search, and gives nothing
 * for another scheme or an empty host or port.
 */
#include "net/link.hpp"

namespace net {

std::optional<Endpoint> parse_endpoint(std::string_view url) {
    Endpoint e;
    if (url.starts_with("ws://")) {
        url.remove_prefix(5);
    } else if (url.starts_with("wss://")) {
        e.tls = true;
        url.remove_prefix(6);
    } else {
        return std::nullopt;
    }
    const auto slash = url.find('/');
    std::string_view hostport = url.substr(0, slash);
    if (slash != std::string_view::npos) e.path = std::string(url.substr(slash));
    const auto colon = hostport.rfind(':');
    if (colon == std::string_view::npos) {
        e.host = std::string(hostport);
        e.port = e.tls ? "443" : "80";
    } else {
        e.host = std::string(hostport.substr(0, colon));
        e.port = std::string(hostport.substr(colon + 1));
    }
    if (e.host.empty() || e.port.empty()) return std::nullopt;
    return e;
}

} // namespace net
