/*
 * Turns the run-time choice between plain and TLS into one of two factories, so callers see just a
 * Link and not its stream type.
 */
#include "net/link_asio.hpp"

namespace net {

namespace detail {
// Declared here rather than taken from a header, so this unit compiles without the Beast
// templates.
std::shared_ptr<Link> make_plain_link(boost::asio::any_io_executor executor, LinkOptions options,
                                      Link::Handlers handlers);
std::shared_ptr<Link> make_tls_link(boost::asio::any_io_executor executor,
                                    boost::asio::ssl::context& tls, LinkOptions options,
                                    Link::Handlers handlers);
} // namespace detail

std::shared_ptr<Link> create_asio_link(boost::asio::any_io_executor executor,
                                       boost::asio::ssl::context* tls, LinkOptions options,
                                       Link::Handlers handlers) {
    if (tls) return detail::make_tls_link(std::move(executor), *tls, options, std::move(handlers));
    return detail::make_plain_link(std::move(executor), options, std::move(handlers));
}

} // namespace net
