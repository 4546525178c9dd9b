// Picks the WebSocket side of a new session, plain or over TLS.
#include "server/session.hpp"

#include <boost/asio/ssl/context.hpp>

namespace server {

namespace detail {
// Declared by hand instead of including transport_impl.hpp, so this unit compiles none of Beast's
// templates; the signatures must match the definitions in transport_plain.cpp and
// transport_tls.cpp, or linking fails.
std::shared_ptr<Session> make_plain_transport(Hub& hub, Lane& lane,
                                              boost::asio::ip::tcp::socket socket,
                                              Arrival arrival);
std::shared_ptr<Session> make_tls_transport(Hub& hub, Lane& lane,
                                            boost::asio::ip::tcp::socket socket,
                                            boost::asio::ssl::context& tls, Arrival arrival);
} // namespace detail

std::shared_ptr<Session> make_session(Hub& hub, Lane& lane, boost::asio::ip::tcp::socket socket,
                                      boost::asio::ssl::context* tls, Arrival arrival) {
    using tcp = boost::asio::ip::tcp;
    boost::system::error_code ec;
    // Small frames go out without waiting for earlier ones to be acknowledged. The error_code
    // overload does not throw, and a failure is ignored: the session is made all the same.
    socket.set_option(tcp::no_delay(true), ec);
    // A null context means plain.
    if (tls)
        return detail::make_tls_transport(hub, lane, std::move(socket), *tls, std::move(arrival));
    return detail::make_plain_transport(hub, lane, std::move(socket), std::move(arrival));
}

} // namespace server
