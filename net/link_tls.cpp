/*
 * Instantiates the link template for TlsStream and returns it as a Link; the caller's TLS context
 * goes in by address.
 */
#include "net/link_impl.hpp"

namespace net::detail {

std::shared_ptr<Link> make_tls_link(asio::any_io_executor executor, asio::ssl::context& tls,
                                    LinkOptions options, Link::Handlers handlers) {
    return std::make_shared<LinkImpl<TlsStream>>(std::move(executor), &tls, options,
                                                 std::move(handlers));
}

} // namespace net::detail
