#pragma once

#include "net/wire.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// Where a server listens: "ws://host:port/path" or "wss://host:port/path".
struct Endpoint {
    bool tls = false;
    std::string host;
    std::string port;
    std::string path = "/";
};
std::optional<Endpoint> parse_endpoint(std::string_view url);

struct LinkOptions {
    std::chrono::milliseconds connect_timeout{5000};
    std::chrono::milliseconds heartbeat{20000}; // a silent server is given up after this; 0: never
};

// One client WebSocket connection, plain or TLS (see socket_link.hpp). Every method must be called
// on the executor's thread, and every handler runs there; `closed` comes exactly once.
class Link {
public:
    struct Handlers {
        std::function<void()> opened;
        std::function<void(std::string_view frame)> message;
        // by_server: the server sent a close frame (after an error message, it says why).
        std::function<void(const std::string& reason, bool was_open, bool by_server)> closed;
    };

    virtual ~Link() = default;
    virtual void open(const Endpoint& endpoint) = 0;
    virtual void send(wire::SharedBytes frame) = 0;
    virtual void close() = 0;
    virtual bool ended() const = 0; // `closed` has been called
};

// Makes the links of clients that reach their server by other means than sockets (an
// in-process server). Called on the client's thread; the links it makes are used on that thread
// alone, and their handlers must run there too, from whatever drives the other end.
class Connector {
public:
    virtual ~Connector() = default;
    virtual std::shared_ptr<Link> make_link(Link::Handlers handlers) = 0;
};

} // namespace net
