#pragma once

// Where a client's socket links live, apart from the client itself: on the desktop a thread of
// its own running Boost.Asio (sockets_asio.cpp), in a web page the browser's WebSocket on the
// page's one thread (sockets_web.cpp). The build compiles one of them; the client cannot tell.

#include "net/link.hpp"

#include <functional>
#include <memory>
#include <string>

namespace net::detail {

class Sockets {
public:
    // Makes a link's handlers where the link lives. `link` finds the link in use there;
    // `before_closed` runs first thing in the handler of its end.
    using MakeHandlers = std::function<Link::Handlers(std::function<std::shared_ptr<Link>()> link,
                                                      std::function<void()> before_closed)>;

    virtual ~Sockets() = default; // closes the link in use, waiting briefly for its close
    // Opens a new link, which is then the one in use. `ca_file`: for wss://, the certificate to
    // trust instead of the system's (a page trusts what its browser trusts).
    virtual void open(const Endpoint& endpoint, const LinkOptions& options,
                      const std::string& ca_file, MakeHandlers make_handlers) = 0;
    // Runs `job` on the link in use, where it lives (it may be later; not at all when none is).
    virtual void with_link(std::function<void(Link&)> job) = 0;
};

std::unique_ptr<Sockets> make_sockets();

} // namespace net::detail
