/*
 * Decides whether a web origin is on a configured list. The constructor checks each entry with
 * valid_origin and stores it in lower case, throwing on the first bad one. After that, allows only
 * looks for an exact match, so nothing is parsed per lookup.
 */
#include "services_server/cors.hpp"

#include <algorithm>
#include <stdexcept>

namespace services {

namespace {
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return out;
}

// Leaves out '/', '?', '@' and spaces, so a path, query or user name fails the whole origin.
bool host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '[' || c == ']' || c == ':';
}
} // namespace

bool CorsPolicy::valid_origin(std::string_view text) {
    const std::string lowered = lower(text);
    const std::string_view origin = lowered;
    std::string_view rest;
    if (origin.starts_with("http://"))
        rest = origin.substr(7);
    else if (origin.starts_with("https://"))
        rest = origin.substr(8);
    else
        return false;
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), host_char)) return false;
    // A port, when there is one, is digits after the host (an IPv6 host is in brackets).
    const auto bracket = rest.rfind(']');
    const auto colon = rest.rfind(':');
    // Colons inside brackets belong to the address, so only one right after ']' starts a port: in
    // "[::1]:8080" the bracket is at 4 and the colon at 5.
    if (rest.front() == '[') {
        if (bracket == std::string_view::npos) return false;
        if (bracket + 1 == rest.size()) return true;
        if (colon != bracket + 1) return false;
    } else if (colon == std::string_view::npos) {
        return true;
    } else if (rest.find(':') != colon || colon == 0) {
        // A second colon, as in "a:b:80", or no host before the colon.
        return false;
    }
    const auto port = rest.substr(colon + 1);
    return !port.empty() && port.size() <= 5 &&
           std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

CorsPolicy::CorsPolicy(const std::vector<std::string>& origins) {
    for (const auto& o : origins) {
        if (!valid_origin(o))
            throw std::invalid_argument("\"" + o +
                                        "\" is no origin: it is http(s)://HOST[:PORT], with no "
                                        "path and no '/' at the end");
        origins_.push_back(lower(o));
    }
}

bool CorsPolicy::allows(std::string_view origin) const {
    return !origin.empty() && std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

} // namespace services
