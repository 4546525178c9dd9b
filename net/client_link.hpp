#pragma once

// What client.cpp hands the file of its socket side (client_sockets.cpp or another link).
#include "net/client.hpp"
#include "net/link.hpp"

#include <functional>
#include <memory>

namespace net {

struct Client::Handlers {
    // The link's handlers, from a way to find the link (for the greeting and for leaving a
    // server that speaks nonsense) and what to do just before `closed` is handed on.
    std::function<Link::Handlers(std::function<std::shared_ptr<Link>()> link,
                                 std::function<void()> before_closed)>
        make;
};

} // namespace net
