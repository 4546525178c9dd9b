/*
 * Makes unencrypted sessions, for which the WebSocket handshake is the first exchange once start()
 * is called.
 */
#include "server/transport_impl.hpp"

namespace server::detail {

std::shared_ptr<Session> make_plain_transport(Hub& hub, Lane& lane, tcp::socket socket,
                                              Arrival arrival) {
    // Shared ownership must exist before start(), whose handlers use shared_from_this().
    return std::make_shared<Transport<PlainStream>>(hub, lane, std::move(socket),
                                                    std::move(arrival));
}

} // namespace server::detail
