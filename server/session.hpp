#pragma once

#include "net/wire.hpp"
#include "server/directory.hpp"
#include "server/guard.hpp"
#include "server/matchmaking.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace server {

struct Hub;
class Lane;
class Room;
class Session;

// Allows `rate` messages a second on average and `burst` at once: a bucket of `burst` tokens,
// full at first, that fills again at `rate` tokens a second. Time is the caller's.
class RateLimit {
public:
    RateLimit(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst) {}
    bool take(std::chrono::steady_clock::time_point now);

private:
    double rate_;
    double burst_;
    double tokens_;
    std::chrono::steady_clock::time_point last_{};
};

// Who a new connection is, as it was accepted (Hub::admit). Unless it is refused, the session
// holds one of its address's places and gives it back when it ends.
struct Arrival {
    std::string peer;    // address and port, for the log
    std::string address; // what it counts under (address_key)
    Refusal refusal = Refusal::None;
};

// One client connection: the protocol on top of a WebSocket transport. Everything runs on the
// thread of the session's lane: the worker that accepted it, until it joins a room owned by
// another worker; then the socket moves to the room's thread, so that a room's messages to its
// players cross no thread at all.
class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(Hub& hub, Lane& lane, Arrival arrival);
    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Read by the session's room from its own thread: a session moves only before it joins.
    Lane& lane() const { return *lane_; }
    std::uint64_t id() const { return id_; }
    // The protocol level its hello named (1 when it named none); set before it joins a room.
    int level() const { return level_; }

    virtual void start() = 0;
    void send(net::wire::SharedBytes frame);
    // Sends the error, then closes: the end for a client that broke the rules.
    void fail(net::ErrorCode code, const std::string& text);
    // Server shutdown: a clean close.
    void shut_down();
    // Called by the lane's heartbeat: pings a connection silent for half the heartbeat and
    // drops one silent for the whole.
    void heartbeat(std::chrono::steady_clock::time_point now);

    // From the room, on this session's thread. `replies` go to the client in order.
    void joined(std::shared_ptr<Room> room, std::int32_t actor,
                std::vector<net::wire::SharedBytes> replies, bool rejoined);
    void left();
    void rejoin_refused(const std::string& text);
    // The player took his place back on another connection: this one is told and closed.
    void replaced();

protected:
    void opened();
    void heard() {
        last_heard_ = std::chrono::steady_clock::now();
        ping_sent_ = false;
    }
    void on_frame(std::string_view frame);
    void frame_done(); // the transport's next read, unless the session moves first
    void write_done(bool ok);
    void ping_done(bool ok);
    void finish(const std::string& why);
    // The client closed the WebSocket: it meant to go, so its place is not kept.
    void closed_by_client() {
        lost_ = false;
        finish("closed by the client");
    }

    virtual void start_read() = 0;
    // True when the frame is out at once; else write_done follows.
    virtual bool start_write(const net::wire::Bytes& frame) = 0;
    virtual void start_ping() = 0;
    virtual void start_close(bool going_away) = 0;
    virtual void abort() = 0; // drops the socket at once
    // Hands the socket to another io_context; only while no operation is under way.
    virtual bool rebind(boost::asio::io_context& to) = 0;

    Hub& hub_;
    bool finished_ = false;
    bool closing_ = false; // no more frames after the queue: close when it drains
    // The end, when it comes, is a loss the player did not choose (a reset, a silence, a
    // failed write), which keeps his place in his room for a rejoin; false once the client
    // closed, or the server ended it for breaking a rule.
    bool lost_ = true;

private:
    enum class State { Greeting, Idle, Joining, InRoom, Leaving };

    void handle(net::wire::ClientMessage message);
    void reply(const net::wire::ServerMessage& message);
    void op_failed(net::wire::Kind op, net::ErrorCode code);
    void op_failed(net::wire::Kind op, net::ErrorCode code, std::string text);
    // A name the client gives checked against the configured bounds; when it is refused, the
    // operation's failure (or, for the greeting, the error and the end) tells why.
    bool name_ok(net::wire::Kind op, std::string_view name, std::size_t max_bytes,
                 const char* what);
    // One room join or look-up taken from the connection's allowance, or the operation refused.
    bool may_look_up(net::wire::Kind op);
    // Asks the node's matchmaking for a room; the answer comes on this session's thread.
    void match(Ask ask);
    void enter(net::wire::Kind op, Answer answer);
    void rejoin(net::wire::RejoinRoom request);
    void rejoin_found(Answer answer);
    // The room lives on another node: the client is sent there, if it can follow.
    void redirect(net::wire::Kind op, const std::string& url);
    // Runs `then` on the room's thread, the session moved there first.
    void go_to(Room& room, std::function<void()> then);
    // An error frame, then the close.
    void close_with(net::ErrorCode code, const std::string& text);
    void pump_writes();
    void written(); // the frames of the write under way are out
    void move();
    void arrive(std::function<void()> then);
    void resume();

    Lane* lane_;
    std::uint64_t id_;
    std::string peer_;
    std::string address_;
    Refusal refusal_;
    RateLimit rate_;
    std::optional<RateLimit> join_rate_; // none: joins are not limited
    bool join_refused_ = false;          // since the last join let through: logged once

    State state_ = State::Greeting;
    int level_ = 1;
    std::string version_;
    std::string nickname_;
    std::shared_ptr<Room> room_;
    std::int32_t actor_ = 0;
    std::optional<net::wire::RejoinRoom> rejoining_; // while its room is looked for
    bool asking_ = false;   // a room request waits for its answer; no frame is read meanwhile
    bool handling_ = false; // inside a frame's handling

    std::deque<net::wire::SharedBytes> queue_;
    std::size_t queued_bytes_ = 0;
    std::size_t in_flight_ = 0; // frames of the queue's front in the write under way
    net::wire::Bytes batch_;    // several frames written as one
    bool writing_ = false;
    bool flush_posted_ = false;
    bool close_going_away_ = false;
    bool close_started_ = false;

    std::chrono::steady_clock::time_point last_heard_;
    bool pinging_ = false;
    bool ping_sent_ = false; // since the client was last heard

    // A move to the room's thread waits for the write under way; `then_` runs there.
    Lane* moving_to_ = nullptr;
    std::function<void()> then_;
};

// A session for an accepted socket; the arrival's refusal as Hub::admit gave it.
std::shared_ptr<Session> make_session(Hub& hub, Lane& lane, boost::asio::ip::tcp::socket socket,
                                      boost::asio::ssl::context* tls, Arrival arrival);

} // namespace server
