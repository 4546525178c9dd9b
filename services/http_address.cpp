/*
 * Splits a service URL into scheme, host, port and base path, and returns nothing for another
 * scheme, an empty host, or a port that is empty or not all digits.
 */
#include "services/http.hpp"

namespace services::http {

std::optional<Address> parse_address(std::string_view url) {
    Address a;
    if (url.starts_with("http://")) {
        url.remove_prefix(7);
    } else if (url.starts_with("https://")) {
        a.tls = true;
        url.remove_prefix(8);
    } else {
        return std::nullopt;
    }
    const auto slash = url.find('/');
    const std::string_view hostport = url.substr(0, slash);
    if (slash != std::string_view::npos) {
        std::string_view base = url.substr(slash);
        while (base.ends_with('/'))
            base.remove_suffix(1);
        a.base = std::string(base);
    }
    const auto colon = hostport.rfind(':');
    if (colon == std::string_view::npos) {
        a.host = std::string(hostport);
        a.port = a.tls ? "443" : "80";
    } else {
        a.host = std::string(hostport.substr(0, colon));
        a.port = std::string(hostport.substr(colon + 1));
    }
    if (a.host.empty() || a.port.empty() ||
        a.port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return a;
}

} // namespace services::http
