// The client's socket side in a build without sockets: a connection to an address fails at
// once, as an unreachable server would. Links made by a Connector work as everywhere.
#include "net/client_link.hpp"

namespace net {

struct Client::Io {};

void Client::IoEnd::operator()(Io* io) const {
    std::default_delete<Io>()(io);
}

void Client::open_socket_link(const Handlers& handlers) {
    auto h = handlers.make([] { return std::shared_ptr<Link>(); }, std::function<void()>{});
    h.closed("this build of the game has no network link", false, false);
}

void Client::post_to_socket(std::function<void(Link&)>) {}

} // namespace net
