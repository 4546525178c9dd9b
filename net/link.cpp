/*
 * Picks the link's stream type by whether a TLS context was passed, then leaves the whole
 * connection to the factory chosen.
 */
#include "net/socket_link.hpp"

#include <boost/asio/ssl/context.hpp>

namespace net {

namespace detail {
std::shared_ptr<Link> make_plain_link(boost::asio::any_io_executor executor, LinkOptions options,
                                      Link::Handlers handlers);
std::shared_ptr<Link> make_tls_link(boost::asio::any_io_executor executor,
                                    boost::asio::ssl::context& tls, LinkOptions options,
                                    Link::Handlers handlers);
} // namespace detail

std::shared_ptr<Link> make_socket_link(boost::asio::any_io_executor executor,
                                       boost::asio::ssl::context* tls, LinkOptions options,
                                       Link::Handlers handlers) {
    if (tls) return detail::make_tls_link(std::move(executor), *tls, options, std::move(handlers));
    return detail::make_plain_link(std::move(executor), options, std::move(handlers));
}

} // namespace net
