/*
 * Splits a listen address at its last colon and checks the port before building the result.
 */
#include "hosting/listen.hpp"

#include <charconv>

namespace hosting {

std::optional<ListenAddress> parse_listen(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const auto digits = text.substr(colon + 1);
    unsigned long port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The end test refuses trailing text, as in "host:80x"; ec catches a missing number or one too
    // large to hold.
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || port > 65535)
        return std::nullopt;
    auto host = text.substr(0, colon);
    // The size test leaves a bare "[]" unchanged.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return ListenAddress{std::string(host), static_cast<std::uint16_t>(port)};
}

} // namespace hosting
