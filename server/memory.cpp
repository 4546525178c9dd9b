#include "server/memory.hpp"

#include "server/hub.hpp"
#include "server/lane.hpp"
#include "server/session.hpp"

#include <boost/asio/post.hpp>

#include <deque>
#include <stdexcept>
#include <vector>

namespace server {

namespace asio = boost::asio;

// The session over a transport in memory. Every completion is posted to the lane, as a socket's
// would be, so that the session's handlers never run inside the client's call.
class MemorySession final : public Session {
public:
    MemorySession(Hub& hub, Lane& lane, Arrival arrival, MemoryPeer peer)
        : Session(hub, lane, std::move(arrival)), peer_(std::move(peer)) {}

    void start() override {
        opened();
        start_read();
    }
    void receive(std::string message) {
        if (client_closed_ || told_) return;
        inbox_.push_back(std::move(message));
        if (reading_) read_next();
    }
    void client_close() {
        if (client_closed_ || told_) return;
        client_closed_ = true;
        if (reading_) read_next();
    }
    void drop() {
        if (told_) return;
        client_closed_ = true;
        asio::post(lane().context(), [self = self()] {
            self->finish("socket gone");
            self->tell_closed(false);
        });
    }
    // The server went away under the connection.
    void orphan() {
        tell_closed(false);
        finished_ = true;
    }
    bool ended() const { return told_; }

private:
    std::shared_ptr<MemorySession> self() {
        return std::static_pointer_cast<MemorySession>(shared_from_this());
    }
    void tell_closed(bool by_server) {
        if (told_) return;
        told_ = true;
        auto closed = std::move(peer_.closed);
        peer_ = {};
        if (closed) closed(by_server);
    }
    void read_next() {
        reading_ = false;
        asio::post(lane().context(), [self = self()] {
            if (self->finished_) return;
            if (self->inbox_.empty()) {
                // Only the client's close wakes a read with nothing to read.
                self->closed_by_client();
                self->tell_closed(false);
                return;
            }
            const std::string message = std::move(self->inbox_.front());
            self->inbox_.pop_front();
            self->heard();
            if (message.size() > self->hub_.config.max_frame_bytes) {
                self->fail(net::ErrorCode::TooLarge,
                           "frame larger than " +
                               std::to_string(self->hub_.config.max_frame_bytes) + " bytes");
                return;
            }
            self->on_frame(message);
            self->frame_done();
        });
    }
    void start_read() override {
        if (finished_) return;
        if (!inbox_.empty() || client_closed_)
            read_next();
        else
            reading_ = true;
    }
    bool start_write(const net::wire::Bytes& frame) override {
        asio::post(lane().context(), [self = self(), copy = std::string(frame)] {
            if (!self->told_ && self->peer_.message) self->peer_.message(copy);
            self->write_done(true);
        });
        return false;
    }
    void start_ping() override {
        asio::post(lane().context(), [self = self()] { self->ping_done(true); });
    }
    void start_close(bool) override {
        asio::post(lane().context(), [self = self()] {
            self->finish("closed");
            self->tell_closed(true);
        });
    }
    void abort() override {
        asio::post(lane().context(), [self = self()] {
            self->finish("aborted");
            self->tell_closed(false);
        });
    }
    bool rebind(asio::io_context&) override { return true; }

    MemoryPeer peer_;
    std::deque<std::string> inbox_;
    bool reading_ = false;
    bool client_closed_ = false;
    bool told_ = false;
};

MemoryConnection::MemoryConnection(std::shared_ptr<MemorySession> session)
    : session_(std::move(session)) {}

void MemoryConnection::send(std::string message) {
    session_->receive(std::move(message));
}
void MemoryConnection::close() {
    session_->client_close();
}
void MemoryConnection::drop() {
    session_->drop();
}
bool MemoryConnection::ended() const {
    return session_->ended();
}

struct MemoryServer::Lanes {
    explicit Lanes(unsigned n) : lanes(std::max(1u, n)) {}
    std::vector<Lane> lanes;
    std::vector<std::weak_ptr<MemorySession>> sessions;
    std::size_t next = 0;
};

MemoryServer::MemoryServer(Config config, unsigned lanes)
    : hub_(std::make_unique<Hub>(std::move(config))), lanes_(std::make_unique<Lanes>(lanes)) {
    hub_->clock.set(std::chrono::milliseconds(0));
    std::vector<Lane*> all;
    for (auto& l : lanes_->lanes)
        all.push_back(&l);
    hub_->directory.set_lanes(std::move(all));
}

MemoryServer::~MemoryServer() {
    for (auto& weak : lanes_->sessions)
        if (auto s = weak.lock()) s->orphan();
    hub_->directory.clear();
    hub_->directory.set_lanes({});
    for (auto& l : lanes_->lanes)
        l.clear();
    for (auto& l : lanes_->lanes)
        l.shut_down();
}

std::shared_ptr<MemoryConnection> MemoryServer::connect(MemoryPeer peer, std::string name) {
    auto& lane = lanes_->lanes[lanes_->next++ % lanes_->lanes.size()];
    // Every connection of a name counts under that name, as one address.
    const auto refusal = hub_->admit(name);
    auto session =
        std::make_shared<MemorySession>(*hub_, lane, Arrival{name, name, refusal}, std::move(peer));
    std::erase_if(lanes_->sessions, [](const auto& w) { return w.expired(); });
    lanes_->sessions.push_back(session);
    asio::post(lane.context(), [session] { session->start(); });
    return std::make_shared<MemoryConnection>(std::move(session));
}

std::size_t MemoryServer::run() {
    std::size_t total = 0;
    // Far more rounds than any burst of messages needs; only a server that loops gets here.
    for (int round = 0; round < 1'000'000; ++round) {
        std::size_t ran = 0;
        for (auto& l : lanes_->lanes) {
            ran += l.context().poll();
            l.context().restart();
        }
        if (ran == 0) return total;
        total += ran;
    }
    throw std::runtime_error("the in-memory server's lanes never went idle");
}

void MemoryServer::set_now(std::chrono::milliseconds now) {
    if (now <= hub_->clock.set_time()) return;
    hub_->clock.set(now);
    // Only a lane that keeps places has anything to sweep. A place kept from now on waits at
    // least the grace (a whole second or more), so none that a sweep at `now` would give up is
    // missed: the lanes run no handler where there is nothing to do, step after step.
    for (auto& l : lanes_->lanes)
        if (l.watching()) asio::post(l.context(), [&l, t = hub_->clock.now()] { l.sweep(t); });
}

std::chrono::milliseconds MemoryServer::now() const {
    return hub_->clock.set_time();
}

std::size_t MemoryServer::connections() const {
    return hub_->connections.load();
}

std::size_t MemoryServer::rooms() const {
    return hub_->directory.room_count();
}

} // namespace server
