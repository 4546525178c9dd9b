/*
 * Makes encrypted sessions, whose start() runs the TLS handshake as server before the WebSocket
 * one.
 */
#include "server/transport_impl.hpp"

namespace server::detail {

std::shared_ptr<Session> make_tls_transport(Hub& hub, Lane& lane, tcp::socket socket,
                                            asio::ssl::context& tls, Arrival arrival) {
    // The extra `tls` argument selects the constructor constrained to TlsStream.
    return std::make_shared<Transport<TlsStream>>(hub, lane, std::move(socket), tls,
                                                  std::move(arrival));
}

} // namespace server::detail
