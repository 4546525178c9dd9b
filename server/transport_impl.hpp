#pragma once

// The WebSocket side of a session as a template over its stream. Plain and TLS are built in
// translation units of their own (transport_plain.cpp, transport_tls.cpp): Beast's templates are
// heavy to compile, and two units build side by side.

#include "server/direct_socket.hpp"
#include "server/hub.hpp"
#include "server/session.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <unistd.h>

namespace server::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

using PlainStream = websocket::stream<DirectSocket>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

inline constexpr std::size_t read_chunk = 16 * 1024;

// The head of an unmasked binary WebSocket frame of `size` bytes, all in one frame, as Beast
// writes it; returns its length.
inline std::size_t frame_head(std::array<char, 10>& head, std::size_t size) {
    head[0] = static_cast<char>(0x82); // FIN, binary
    if (size < 126) {
        head[1] = static_cast<char>(size);
        return 2;
    }
    if (size <= 0xFFFF) {
        head[1] = 126;
        head[2] = static_cast<char>(size >> 8);
        head[3] = static_cast<char>(size);
        return 4;
    }
    head[1] = 127;
    for (int i = 0; i < 8; ++i)
        head[2 + i] = static_cast<char>(static_cast<std::uint64_t>(size) >> (56 - 8 * i));
    return 10;
}

template <class Stream> class Transport final : public Session {
    static constexpr bool plain = std::is_same_v<Stream, PlainStream>;

public:
    Transport(Hub& hub, Lane& lane, tcp::socket socket,
              Arrival arrival) requires std::is_same_v<Stream, PlainStream>
        : Session(hub, lane, std::move(arrival)), ws_(std::move(socket)) {}
    Transport(Hub& hub, Lane& lane, tcp::socket socket, asio::ssl::context& tls,
              Arrival arrival) requires std::is_same_v<Stream, TlsStream>
        : Session(hub, lane, std::move(arrival)), ws_(std::move(socket), tls) {}

    void start() override {
        if constexpr (!plain) {
            beast::get_lowest_layer(ws_).expires_after(hub_.config.handshake_timeout);
            ws_.next_layer().async_handshake(
                asio::ssl::stream_base::server, [self = self()](beast::error_code ec) {
                    if (ec) return self->finish("TLS handshake failed: " + ec.message());
                    self->accept();
                });
        } else {
            accept();
        }
    }

private:
    std::shared_ptr<Transport> self() {
        return std::static_pointer_cast<Transport>(shared_from_this());
    }

    tcp::socket& socket() {
        if constexpr (plain)
            return ws_.next_layer().socket();
        else
            return beast::get_lowest_layer(ws_).socket();
    }

    void accept() {
        if constexpr (!plain) beast::get_lowest_layer(ws_).expires_never();
        // The heartbeat is the lane's (Session::heartbeat), not Beast's: Beast's timer stays in
        // the io_context the stream was made in, and the session may move to another thread.
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = hub_.config.handshake_timeout;
        timeout.idle_timeout = websocket::stream_base::none();
        timeout.keep_alive_pings = false;
        ws_.set_option(timeout);
        ws_.control_callback([this](websocket::frame_type, beast::string_view) { heard(); });
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
            res.set(beast::http::field::server, "mirvalo-server");
        }));
        ws_.binary(true);
        ws_.auto_fragment(false);
        ws_.read_message_max(hub_.config.max_frame_bytes + read_chunk);
        ws_.async_accept([self = self()](beast::error_code ec) {
            if (ec) return self->finish("handshake failed: " + ec.message());
            self->opened();
            self->start_read();
        });
    }

    void start_read() override {
        if (finished_) return;
        ws_.async_read_some(
            buffer_, read_chunk,
            [self = self()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        heard();
        if (ec) {
            if (ec == websocket::error::closed) return closed_by_client();
            // Its close frame came, but not TLS's own closing message: browsers drop the
            // connection once the close frames are exchanged. The client has left all the same.
            if (ws_.reason().code != websocket::close_code::none) return closed_by_client();
            return finish(ec.message());
        }
        if (buffer_.size() > hub_.config.max_frame_bytes) {
            buffer_.clear();
            return fail(net::ErrorCode::TooLarge, "frame larger than " +
                                                      std::to_string(hub_.config.max_frame_bytes) +
                                                      " bytes");
        }
        if (!ws_.is_message_done()) return start_read();
        if (!ws_.got_binary()) {
            buffer_.clear();
            return fail(net::ErrorCode::Malformed, "text frames are not spoken here");
        }
        const auto data = buffer_.cdata();
        on_frame(std::string_view(static_cast<const char*>(data.data()), data.size()));
        buffer_.clear();
        frame_done();
    }

    bool start_write(const net::wire::Bytes& frame) override {
        if constexpr (plain) {
            // The client's close has begun (Beast answers it): what is left for him is dropped,
            // and the read reports the end as his. A write cut short by that close is no loss
            // either: taken for one, it would keep his place as if his network had failed.
            if (!ws_.is_open()) return true;
            const auto n = frame_head(head_, frame.size());
            return ws_.next_layer().write_now(std::string_view(head_.data(), n), frame, [this] {
                return [self = self()](bool ok) { self->write_done(ok || !self->ws_.is_open()); };
            });
        } else {
            ws_.async_write(
                asio::buffer(frame),
                [self = self()](beast::error_code ec, std::size_t) { self->write_done(!ec); });
            return false;
        }
    }

    void start_ping() override {
        ws_.async_ping({}, [self = self()](beast::error_code ec) { self->ping_done(!ec); });
    }

    bool rebind(asio::io_context& to) override {
        auto& socket = this->socket();
        beast::error_code ec;
        const auto protocol = socket.local_endpoint(ec).protocol();
        if (ec) return false;
        tcp::socket moved(to);
        const auto fd = socket.release(ec);
        if (ec) return false;
        moved.assign(protocol, fd, ec);
        if (ec) {
            // The descriptor is nobody's now: closed here, the session ends at its next read.
            ::close(fd);
            return false;
        }
        if constexpr (plain)
            ws_.next_layer().rebind(std::move(moved));
        else
            socket = std::move(moved);
        return true;
    }

    void start_close(bool going_away) override {
        const auto code =
            going_away ? websocket::close_code::going_away : websocket::close_code::policy_error;
        ws_.async_close(code, [self = self()](beast::error_code ec) {
            self->finish(ec ? "closed: " + ec.message() : "closed");
        });
    }

    void abort() override {
        beast::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_both, ignored);
        // The pending operations end the session.
        if constexpr (plain)
            ws_.next_layer().close();
        else
            beast::get_lowest_layer(ws_).close();
    }

    Stream ws_;
    beast::flat_buffer buffer_;
    std::array<char, 10> head_{}; // of the frame being written directly
};

} // namespace server::detail
