#pragma once

#include "net/link.hpp"

namespace net {

// A web page's link, over the browser's WebSocket: its methods and handlers run on the page's
// main thread, the handlers from the browser's event loop between two frames. The browser
// answers the server's pings itself and shows the link none, so `heartbeat` is not used here:
// a silent server is noticed by the server's own heartbeat and the browser's connection.
std::shared_ptr<Link> create_web_link(LinkOptions options, Link::Handlers handlers);

} // namespace net
