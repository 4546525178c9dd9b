#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hosting {

struct ListenAddress {
    std::string host;
    std::uint16_t port = 0; // 0: any free port
};

// "HOST:PORT" as a server's --listen takes it: the port is what follows the last colon, so an
// IPv6 host may come bare ("::1:27031") or in brackets ("[::1]:27031", the brackets dropped).
// Nothing when there is no host or the port is not a number up to 65535. Whether the host is
// an address is left to the bind, which says why not.
std::optional<ListenAddress> parse_listen(std::string_view text);

} // namespace hosting
