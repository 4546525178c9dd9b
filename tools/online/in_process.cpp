/*
 * Connects clients to a server in the same process by direct calls, with a switch that cuts the
 * connection. The connector asks the shared cable state on each attempt and makes either a working
 * link or one that reports refusal as soon as it is opened. A working link passes frames to the
 * server's connection and gets messages and the close back through callbacks. Those calls come
 * while the server runs, so its owner must keep calling run() for traffic to flow.
 */
#include "tools/online/in_process.hpp"

#include "net/link.hpp"
#include "server/memory.hpp"
#include "tools/online/peers.hpp"

namespace online {

namespace {

// A client's link over an in-memory connection. The server's writes reach the handlers while
// the server runs, on the same thread as the client.
class MemoryLink final : public net::Link, public std::enable_shared_from_this<MemoryLink> {
public:
    MemoryLink(server::MemoryServer& server, Handlers handlers)
        : server_(server), handlers_(std::move(handlers)) {}

    void open(const net::Endpoint&) override {
        // The callbacks hold the link weakly, so the server's side does not keep a discarded link
        // alive. This needs the link to be owned by a shared_ptr, as make_link sees to.
        std::weak_ptr<MemoryLink> weak = weak_from_this();
        server::MemoryPeer peer;
        peer.message = [weak](std::string_view message) {
            if (auto self = weak.lock(); self && !self->ended_) self->handlers_.message(message);
        };
        peer.closed = [weak](bool by_server) {
            auto self = weak.lock();
            if (!self || self->ended_) return;
            // Set before the handler runs, so the end is reported once and a send or close from
            // inside the handler does nothing.
            self->ended_ = true;
            self->handlers_.closed(by_server ? "closed by the server" : "connection closed", true,
                                   by_server);
        };
        connection_ = server_.connect(std::move(peer), "in-process");
        // Called after connection_ is set, so the handler may send at once.
        if (handlers_.opened) handlers_.opened();
    }
    void send(net::wire::SharedBytes frame) override {
        if (connection_ && !ended_) connection_->send(std::string(*frame));
    }
    void close() override {
        // Does not set ended_ itself; the closed callback does.
        if (connection_ && !ended_) connection_->close();
    }
    bool ended() const override { return ended_; }
    // The socket gone under both ends.
    void drop() {
        if (connection_ && !ended_) connection_->drop();
    }

private:
    server::MemoryServer& server_;
    Handlers handlers_;
    std::shared_ptr<server::MemoryConnection> connection_;
    bool ended_ = false;
};

// A connection attempt without a cable: refused before anything is sent.
class RefusedLink final : public net::Link {
public:
    explicit RefusedLink(Handlers handlers) : handlers_(std::move(handlers)) {}
    void open(const net::Endpoint&) override {
        if (ended_) return;
        ended_ = true;
        handlers_.closed("connection refused", false, false);
    }
    void send(net::wire::SharedBytes) override {}
    void close() override {}
    bool ended() const override { return ended_; }

private:
    Handlers handlers_;
    bool ended_ = false;
};

} // namespace

struct Cable::State {
    bool plugged = true;
    // Weak, so the cable does not prolong the link's life; unplug() finds it empty once the client
    // has let go.
    std::weak_ptr<MemoryLink> link; // the last one made
};

namespace {

class CableConnector final : public net::Connector {
public:
    CableConnector(server::MemoryServer& server, std::shared_ptr<Cable::State> state)
        : server_(server), state_(std::move(state)) {}
    std::shared_ptr<net::Link> make_link(net::Link::Handlers handlers) override {
        if (!state_->plugged) return std::make_shared<RefusedLink>(std::move(handlers));
        auto link = std::make_shared<MemoryLink>(server_, std::move(handlers));
        state_->link = link;
        return link;
    }

private:
    server::MemoryServer& server_;
    std::shared_ptr<Cable::State> state_;
};

} // namespace

// state_ is declared before connector_ and so is ready when the connector copies it.
Cable::Cable(server::MemoryServer& server)
    : state_(std::make_shared<State>()),
      connector_(std::make_shared<CableConnector>(server, state_)) {}

Cable::~Cable() = default;

void Cable::unplug() {
    if (!state_->plugged) return;
    // Cleared before the drop, so a client that reconnects from its closed handler is already
    // refused.
    state_->plugged = false;
    if (auto link = state_->link.lock()) link->drop();
}

void Cable::plug() {
    // Restores nothing by itself: the next link the client asks for works again.
    state_->plugged = true;
}

bool Cable::plugged() const {
    return state_->plugged;
}

InProcess::InProcess(unsigned lanes) : InProcess(LocalServerConfig(), lanes) {}

InProcess::InProcess(server::Config config, unsigned lanes)
    : server_(std::make_unique<server::MemoryServer>(std::move(config), lanes)) {}

InProcess::~InProcess() = default;

std::size_t InProcess::run() {
    return server_->run();
}

} // namespace online
