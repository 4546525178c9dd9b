// Picks the WebSocket side of a new session, plain or over TLS.
#include "server/session.hpp"

#include <boost/asio/ssl/context.hpp>

namespace server {

namespace detail {
// Defined in transport_plain.cpp. Declaring the two makers here keeps Beast's heavy templates out
// of this unit, but the signatures must match their definitions or the link fails.
std::shared_ptr<Session> make_plain_transport(Hub& hub, Lane& lane,
                                              boost::asio::ip::tcp::socket socket, std::string peer,
                                              bool reject);
std::shared_ptr<Session> make_tls_transport(Hub& hub, Lane& lane,
                                            boost::asio::ip::tcp::socket socket,
                                            boost::asio::ssl::context& tls, std::string peer,
                                            bool reject);
} // namespace detail

std::shared_ptr<Session> make_session(Hub& hub, Lane& lane, boost::asio::ip::tcp::socket socket,
                                      boost::asio::ssl::context* tls, bool reject) {
    using tcp = boost::asio::ip::tcp;
    boost::system::error_code ec;
    // The client may be gone already, so the lookup takes an error code instead of throwing, and
    // the peer is then named "?".
    auto ep = socket.remote_endpoint(ec);
    std::string peer =
        ec ? std::string("?") : ep.address().to_string() + ":" + std::to_string(ep.port());
    // Turns off Nagle's algorithm so that small frames leave at once. A failure is ignored, since
    // the connection works without it.
    socket.set_option(tcp::no_delay(true), ec);
    if (tls)
        return detail::make_tls_transport(hub, lane, std::move(socket), *tls, std::move(peer),
                                          reject);
    return detail::make_plain_transport(hub, lane, std::move(socket), std::move(peer), reject);
}

} // namespace server
