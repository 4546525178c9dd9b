#pragma once

#include "net/link.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>

namespace net {

// The desktop's link, over Boost.Beast: its methods and handlers run on the executor's thread.
// `tls` is needed for wss:// endpoints only.
std::shared_ptr<Link> create_asio_link(boost::asio::any_io_executor executor,
                                       boost::asio::ssl::context* tls, LinkOptions options,
                                       Link::Handlers handlers);

} // namespace net
