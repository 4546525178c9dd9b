#pragma once

// The plain TCP socket under a session's WebSocket, with a way around Beast for the session's
// own frames. A frame of queued messages is written at once, in the thread's turn that queued
// it, when the socket takes it whole (nearly always): one system call, no asynchronous
// operation, no handler. Only what the socket does not take at once is written in the
// background. Beast's own writes (the handshake's answer, pongs, the close) go through here too,
// each written whole before another write starts, so that a frame of Beast's never comes in
// between the parts of one of the session's, nor the other way round.

#include <boost/asio/async_result.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace server::detail {

class DirectSocket {
public:
    using socket_type = boost::asio::ip::tcp::socket;
    using executor_type = socket_type::executor_type;
    using Buffers = std::array<boost::asio::const_buffer, 2>;

    explicit DirectSocket(socket_type socket)
        : socket_(std::move(socket)), gate_(socket_.get_executor()) {
        open_gate();
    }

    executor_type get_executor() { return socket_.get_executor(); }
    socket_type& socket() { return socket_; }

    // Moves to another thread's io_context; only while no operation is under way.
    void rebind(socket_type moved) {
        socket_ = std::move(moved);
        gate_ = boost::asio::steady_timer(socket_.get_executor());
        open_gate();
    }

    void close() {
        boost::system::error_code ignored;
        socket_.close(ignored);
        gate_.cancel(); // a write waiting for its turn sees the socket closed
    }

    // Writes `header` and `body`, one WebSocket frame: at once when the socket takes it all
    // (true), else the rest in the background and `make_done()(ok)` afterwards (false). One at
    // a time; both stay alive until the end.
    template <class MakeDone>
    bool write_now(std::string_view header, std::string_view body, MakeDone make_done) {
        Buffers buffers{boost::asio::buffer(header.data(), header.size()),
                        boost::asio::buffer(body.data(), body.size())};
        if (!beast_writing_ && !beast_waiting_) {
            boost::system::error_code ec;
            const auto n = socket_.write_some(buffers, ec);
            if (!ec && n == header.size() + body.size()) return true;
            if (ec && ec != boost::asio::error::would_block &&
                ec != boost::asio::error::try_again) {
                boost::asio::post(socket_.get_executor(), [done = make_done()] { done(false); });
                return false;
            }
            if (!ec) skip(buffers, n);
        }
        rest_ = buffers;
        write_rest(make_done());
        return false;
    }

    // For Beast: each of its writes whole, after the session's rest if one is on its way.
    template <class ConstBuffers, class Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return boost::asio::async_compose<Handler, void(boost::system::error_code, std::size_t)>(
            [this, buffers, waited = false](auto& self, boost::system::error_code ec = {},
                                            std::size_t n = 0) mutable {
                if (!beast_writing_) {
                    if (direct_writing_) {
                        if (!waited) {
                            waited = true;
                            beast_waiting_ = true;
                            ++waiting_;
                        }
                        gate_.async_wait(std::move(self));
                        return;
                    }
                    if (waited) {
                        waited = false;
                        beast_waiting_ = false;
                        --waiting_;
                    }
                    beast_writing_ = true;
                    boost::asio::async_write(socket_, buffers, std::move(self));
                    return;
                }
                beast_writing_ = false;
                wake();
                self.complete(ec, n);
            },
            handler, socket_);
    }

    template <class MutableBuffers, class Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        return socket_.async_read_some(buffers, std::forward<Handler>(handler));
    }

private:
    void open_gate() {
        gate_.expires_at(boost::asio::steady_timer::time_point::max());
        boost::system::error_code ignored;
        socket_.non_blocking(true, ignored);
    }
    static void skip(Buffers& b, std::size_t n) {
        const auto first = std::min(n, b[0].size());
        b[0] += first;
        b[1] += n - first;
    }
    // `done` holds the session while its rest is on its way, inside the handler: a handler
    // dropped unrun (the end of the io_context) lets go of it.
    void write_rest(std::function<void(bool)> done) {
        if (beast_writing_ || beast_waiting_) {
            // Beast's frame goes first; the gate opens when it is out.
            ++waiting_;
            gate_.async_wait([this, done = std::move(done)](boost::system::error_code) mutable {
                --waiting_;
                write_rest(std::move(done));
            });
            return;
        }
        direct_writing_ = true;
        boost::asio::async_write(
            socket_, rest_,
            [this, done = std::move(done)](boost::system::error_code ec, std::size_t) {
                direct_writing_ = false;
                wake();
                done(!ec);
            });
    }
    void wake() {
        if (waiting_ > 0) gate_.cancel();
    }

    socket_type socket_;
    // Never expires: a write waiting for its turn waits on it, and a cancel lets it look again.
    boost::asio::steady_timer gate_;
    Buffers rest_;
    bool direct_writing_ = false;
    bool beast_writing_ = false;
    bool beast_waiting_ = false; // for the session's rest to be out
    int waiting_ = 0;
};

// What Beast needs of a socket type of its own: closing it, and the end of the TCP connection
// after the WebSocket close.
inline void beast_close_socket(DirectSocket& s) {
    s.close();
}

inline void teardown(boost::beast::role_type role, DirectSocket& s, boost::system::error_code& ec) {
    boost::beast::websocket::teardown(role, s.socket(), ec);
}

template <class Handler>
void async_teardown(boost::beast::role_type role, DirectSocket& s, Handler&& handler) {
    boost::beast::websocket::async_teardown(role, s.socket(), std::forward<Handler>(handler));
}

} // namespace server::detail
