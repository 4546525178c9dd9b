#pragma once

#include "net/link.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>

#include <memory>

namespace net {

// A WebSocket link over Boost.Asio, plain or TLS, on that executor's thread. `tls` is needed
// for wss:// endpoints only.
std::shared_ptr<Link> make_socket_link(boost::asio::any_io_executor executor,
                                       boost::asio::ssl::context* tls, LinkOptions options,
                                       Link::Handlers handlers);

} // namespace net
