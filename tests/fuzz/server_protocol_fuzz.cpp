// The room server's protocol without sockets: up to four connections whose transport lives in
// memory, on two worker lanes that this one thread runs in turn, fed the frames of the input.
// Every frame goes through Session::on_frame as a read hands it over, so the decoder and every
// handler behind it (lobby, matchmaking, rooms, properties, calls, moves between lanes) run as
// they do in the server. Whatever the clients send: every frame the server writes decodes, and
// once every connection is gone no room is left.
//
// The input is a list of steps: one byte (bits 0-1 the connection, bits 2-3 what happens),
// then for a frame two bytes of length (little-endian) and the frame. What happens: 0 the
// connection sends the frame, 1 its socket ends, 2 the lanes run until idle, 3 a connection
// that ended is opened again.
#include "fuzz_check.hpp"
#include "net/wire.hpp"
#include "server/hub.hpp"
#include "server/lane.hpp"
#include "server/session.hpp"

#include <boost/asio/post.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace {

namespace asio = boost::asio;
namespace wire = net::wire;

class MemorySession final : public server::Session {
public:
    MemorySession(server::Hub& hub, server::Lane& lane) : Session(hub, lane, "fuzz", false) {}

    void start() override {
        opened();
        start_read();
    }
    // The client sends a frame: it is read when the session reads next.
    void receive(std::string frame) {
        inbox_.push_back(std::move(frame));
        if (reading_) read_next();
    }
    // The socket ends under the session, as a reset connection does.
    void drop() {
        auto self = std::static_pointer_cast<MemorySession>(shared_from_this());
        asio::post(lane().context(), [self] { self->finish("socket gone"); });
    }
    bool ended() const { return finished_; }

private:
    std::shared_ptr<MemorySession> self() {
        return std::static_pointer_cast<MemorySession>(shared_from_this());
    }
    void read_next() {
        reading_ = false;
        asio::post(lane().context(), [self = self()] {
            if (self->finished_) return;
            std::string frame = std::move(self->inbox_.front());
            self->inbox_.pop_front();
            self->heard();
            self->on_frame(frame);
            self->frame_done();
        });
    }
    void start_read() override {
        if (finished_) return;
        if (inbox_.empty())
            reading_ = true;
        else
            read_next();
    }
    void start_write(const wire::Bytes& frame) override {
        // A client reads every frame the server writes; one it could not read is a server bug.
        try {
            FUZZ_CHECK(!wire::decode_server_frame(frame).empty());
        } catch (const wire::ProtocolError& e) {
            std::fprintf(stderr, "the server wrote a frame no client reads: %s\n", e.what());
            std::abort();
        }
        asio::post(lane().context(), [self = self()] { self->write_done(true); });
    }
    void start_ping() override {
        asio::post(lane().context(), [self = self()] { self->ping_done(true); });
    }
    void start_close(bool) override {
        asio::post(lane().context(), [self = self()] { self->finish("closed"); });
    }
    void abort() override {
        asio::post(lane().context(), [self = self()] { self->finish("aborted"); });
    }
    bool rebind(asio::io_context&) override { return true; }

    std::deque<std::string> inbox_;
    bool reading_ = false;
};

server::Config fuzz_config() {
    server::Config c;
    c.log_level = server::LogLevel::Off;
    // The rate limit counts wall-clock time: out of the way, so that a run repeats.
    c.rate_per_second = 1e9;
    c.rate_burst = 1e9;
    return c;
}

struct World {
    server::Hub hub{fuzz_config()};
    std::array<server::Lane, 2> lanes;
    std::array<std::shared_ptr<MemorySession>, 4> clients;
    std::size_t next_lane = 0;

    World() { hub.directory.set_lanes({&lanes[0], &lanes[1]}); }
    ~World() {
        hub.directory.clear();
        hub.directory.set_lanes({});
        for (auto& c : clients)
            c.reset();
        for (auto& l : lanes)
            l.clear();
        for (auto& l : lanes)
            l.shut_down();
    }

    void open(std::size_t i) {
        auto& lane = lanes[next_lane++ % lanes.size()];
        ++hub.connections;
        clients[i] = std::make_shared<MemorySession>(hub, lane);
        asio::post(lane.context(), [s = clients[i]] { s->start(); });
    }
    void run() {
        for (int round = 0; round < 10000; ++round) {
            std::size_t ran = 0;
            for (auto& l : lanes) {
                ran += l.context().poll();
                l.context().restart();
            }
            if (ran == 0) return;
        }
        std::fputs("the lanes never went idle\n", stderr);
        std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World w;
    for (std::size_t i = 0; i < w.clients.size(); ++i)
        w.open(i);
    w.run();
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t step = data[at++];
        const std::size_t who = step & 3;
        auto& client = w.clients[who];
        switch ((step >> 2) & 3) {
        case 0: {
            if (size - at < 2) {
                at = size;
                break;
            }
            std::size_t length = data[at] | (std::size_t{data[at + 1]} << 8);
            at += 2;
            if (length > size - at) length = size - at;
            client->receive(std::string(reinterpret_cast<const char*>(data + at), length));
            at += length;
            break;
        }
        case 1:
            client->drop();
            break;
        case 2:
            w.run();
            break;
        case 3:
            if (client->ended()) w.open(who);
            break;
        }
    }
    w.run();
    for (auto& c : w.clients)
        c->drop();
    w.run();
    FUZZ_CHECK(w.hub.directory.room_count() == 0);
    return 0;
}
