/*
 * Takes one connection through resolving, connecting, an optional TLS handshake and the WebSocket
 * handshake, then reads until it ends. Each step starts the next from its callback, and a failed
 * setup step or read goes to end(), which reports `closed` once. Sends pass through a queue beside
 * the read loop. The flags are shared without a lock, so everything has to run on the executor's
 * thread. Pending callbacks hold a shared pointer that keeps the object alive.
 */
#pragma once

// The WebSocket client connection as a template over its stream. Each stream type is built in a
// translation unit of its own (link_plain.cpp, link_tls.cpp): Beast's templates are heavy to
// compile, and two units build side by side.

#include "net/link_asio.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>

namespace net::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Must be owned by a shared_ptr before open(), which calls shared_from_this(). It serves one
// connection: nothing resets ended_.
template <class Stream>
class LinkImpl final : public Link, public std::enable_shared_from_this<LinkImpl<Stream>> {
public:
    LinkImpl(asio::any_io_executor ex, asio::ssl::context* tls, LinkOptions options,
             Handlers handlers)
        : resolver_(ex), ws_(make_stream(ex, tls)), options_(options),
          handlers_(std::move(handlers)) {}

    void open(const Endpoint& endpoint) override {
        host_ = endpoint.host + ":" + endpoint.port;
        path_ = endpoint.path;
        sni_ = endpoint.host;
        resolver_.async_resolve(
            endpoint.host, endpoint.port,
            [self = this->shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
                if (ec) return self->end("cannot resolve the server: " + ec.message());
                self->connect(r);
            });
    }

    void send(wire::SharedBytes frame) override {
        // Frames sent before the opening or after close() are dropped without a report.
        if (!open_ || closing_) return;
        queue_.push_back(std::move(frame));
        // Beast allows one write at a time. The frame being written stays at the front, so a size
        // of 1 means none was in flight.
        if (queue_.size() == 1) write_front();
    }

    void close() override {
        if (ended_ || closing_) return;
        closing_ = true;
        if (!open_) {
            // Nothing is reported here: cancelling makes the pending step fail, and its callback
            // calls end().
            beast::error_code ignored;
            resolver_.cancel();
            beast::get_lowest_layer(ws_).socket().close(ignored);
            return;
        }
        // Otherwise the write callback starts the close once the queued frames are out.
        if (queue_.empty()) start_close();
    }

    bool ended() const override { return ended_; }

private:
    static Stream make_stream(asio::any_io_executor ex, asio::ssl::context* tls) {
        if constexpr (std::is_same_v<Stream, TlsStream>)
            return Stream(ex, *tls);
        else
            return Stream(ex);
    }

    void connect(const tcp::resolver::results_type& results) {
        // close() may come when the resolver's result is already on its way and can no longer be
        // cancelled.
        if (closing_) return end("closed before the connection was made");
        // One deadline covers the TCP connect and the TLS handshake together; the WebSocket
        // handshake gets its own. With 5000 ms that is up to 10 s after resolving.
        beast::get_lowest_layer(ws_).expires_after(options_.connect_timeout);
        beast::get_lowest_layer(ws_).async_connect(
            results, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return self->end("cannot connect to the server: " + ec.message());
                beast::error_code ignored;
                beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true),
                                                                       ignored);
                self->secure();
            });
    }

    void secure() {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // The bare host name, without the port, both tells the server which certificate to
            // present and is what that certificate must match.
            SSL_set_tlsext_host_name(ws_.next_layer().native_handle(), sni_.c_str());
            ws_.next_layer().set_verify_callback(asio::ssl::host_name_verification(sni_));
            ws_.next_layer().async_handshake(
                asio::ssl::stream_base::client,
                [self = this->shared_from_this()](beast::error_code ec) {
                    if (ec) return self->end("TLS handshake failed: " + ec.message());
                    self->handshake();
                });
        } else {
            handshake();
        }
    }

    void handshake() {
        // The stream's deadline would otherwise still run and cut the open connection; from here
        // the WebSocket layer keeps the time.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = options_.connect_timeout;
        // With 20000 ms Beast pings after about 10 s of silence and gives up at 20 s; 0 turns both
        // off.
        const bool beat = options_.heartbeat.count() > 0;
        timeout.idle_timeout = beat ? options_.heartbeat : websocket::stream_base::none();
        timeout.keep_alive_pings = beat;
        ws_.set_option(timeout);
        ws_.binary(true);
        ws_.read_message_max(net::limits::max_server_frame_bytes);
        ws_.async_handshake(host_, path_, [self = this->shared_from_this()](beast::error_code ec) {
            if (ec) return self->end("WebSocket handshake failed: " + ec.message());
            // Set before `opened` is called, so that the handler can already send.
            self->open_ = true;
            if (self->handlers_.opened) self->handlers_.opened();
            if (self->closing_) return self->start_close();
            self->read();
        });
    }

    void read() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec,
                                                                  std::size_t) {
            if (ec) {
                if (ec == websocket::error::closed) {
                    const auto& reason = self->ws_.reason();
                    std::string text = "closed by the server";
                    if (!reason.reason.empty()) text += ": " + std::string(reason.reason.c_str());
                    return self->end(self->closing_ ? "closed" : text, !self->closing_);
                }
                return self->end(self->closing_ ? "closed" : "connection lost: " + ec.message());
            }
            const auto data = self->buffer_.cdata();
            if (self->handlers_.message)
                self->handlers_.message(
                    std::string_view(static_cast<const char*>(data.data()), data.size()));
            // The handler's view points into the buffer, so it ends here; without clearing, the
            // next message would be appended to this one.
            self->buffer_.clear();
            if (!self->ended_) self->read();
        });
    }

    void write_front() {
        ws_.async_write(asio::buffer(*queue_.front()),
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            if (ec) {
                                self->queue_.clear();
                                return; // the read side reports the loss
                            }
                            self->queue_.pop_front();
                            if (!self->queue_.empty())
                                self->write_front();
                            else if (self->closing_)
                                self->start_close();
                        });
    }

    void start_close() {
        // close(), the write callback and the handshake callback can all get here, but only one
        // close may be sent.
        if (close_sent_) return;
        close_sent_ = true;
        ws_.async_close(websocket::close_code::normal,
                        [self = this->shared_from_this()](beast::error_code) {
                            self->end("closed"); // a read still pending ends quietly after this
                        });
    }

    void end(const std::string& reason, bool by_server = false) {
        if (ended_) return;
        // Set first, so a second call, such as from the read that fails after a close, changes
        // nothing, and ended() is already true inside the handler.
        ended_ = true;
        const bool was_open = open_;
        open_ = false;
        queue_.clear();
        if (handlers_.closed) handlers_.closed(reason, was_open, by_server);
    }

    tcp::resolver resolver_;
    Stream ws_;
    LinkOptions options_;
    Handlers handlers_;
    beast::flat_buffer buffer_;
    std::deque<wire::SharedBytes> queue_;
    std::string host_, path_, sni_;
    // Stays true while closing, until end(); was_open in `closed` comes from it.
    bool open_ = false;
    bool closing_ = false;
    bool close_sent_ = false;
    bool ended_ = false;
};

} // namespace net::detail
