/*
 * Instantiates the link template for PlainStream and returns it as a Link, with a null pointer for
 * the TLS context.
 */
#include "net/link_impl.hpp"

namespace net::detail {

std::shared_ptr<Link> make_plain_link(asio::any_io_executor executor, LinkOptions options,
                                      Link::Handlers handlers) {
    return std::make_shared<LinkImpl<PlainStream>>(std::move(executor), nullptr, options,
                                                   std::move(handlers));
}

} // namespace net::detail
