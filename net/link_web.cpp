/*
 * Drives one browser WebSocket through Emscripten's C API and turns its events into the link's
 * handlers. open() creates the socket and registers static callbacks, which get the object back
 * from their user-data pointer. From there three flags steer everything: open_ while frames may
 * flow, closing_ once this side has asked for the end, ended_ once the end has been reported.
 * Every way a connection can finish, be it a failed start, a timeout, an oversized frame or the
 * browser's close event, goes through end(), which calls the closed handler at most once.
 */
#include "net/link_web.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>

#include <string>

namespace net {

namespace {

// What the browser reports of a connection closed without a close frame.
constexpr unsigned short close_abnormal = 1006;
constexpr unsigned short close_normal = 1000;
// The WebSocket status for a message too big to process; on_message sends it when a frame passes
// the client's limit.
constexpr unsigned short close_too_big = 1009;

class WebLink final : public Link {
public:
    WebLink(LinkOptions options, Handlers handlers)
        : options_(options), handlers_(std::move(handlers)) {}

    ~WebLink() override {
        // The timeout holds this object as a raw pointer, so it must not be left to fire after the
        // destructor.
        if (timer_) emscripten_clear_timeout(timer_);
        if (socket_ <= 0) return;
        // After end() the socket was closed by the browser, or on_message or on_connect_timeout
        // has already asked for it, so no second close is sent. No handler is told of a link that
        // is destroyed.
        if (!ended_) emscripten_websocket_close(socket_, close_normal, nullptr);
        // Drops the callbacks: nothing reaches this object once it is gone.
        emscripten_websocket_delete(socket_);
    }

    // Returns before the connection stands: success arrives later in on_open. A socket that cannot
    // even be created is reported through the closed handler inside this call, with was_open
    // false. A connect_timeout of zero or less sets no timer.
    void open(const Endpoint& endpoint) override {
        const std::string url = std::string(endpoint.tls ? "wss://" : "ws://") + endpoint.host +
                                ":" + endpoint.port + endpoint.path;
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        // Only a pointer into the local string is handed over, so `url` has to live until
        // emscripten_websocket_new() returns.
        attributes.url = url.c_str();
        attributes.createOnMainThread = EM_TRUE;
        const auto socket = emscripten_websocket_new(&attributes);
        if (socket <= 0) return end("cannot open a WebSocket to " + url);
        socket_ = socket;
        emscripten_websocket_set_onopen_callback(socket_, this, on_open);
        emscripten_websocket_set_onmessage_callback(socket_, this, on_message);
        emscripten_websocket_set_onclose_callback(socket_, this, on_close);
        // An error is always followed by the close, which reports it; the browser tells no more.
        if (options_.connect_timeout.count() > 0)
            timer_ = emscripten_set_timeout(
                on_connect_timeout, static_cast<double>(options_.connect_timeout.count()), this);
    }

    void send(wire::SharedBytes frame) override {
        // Frames sent before on_open or after close() are dropped silently, not queued. An empty
        // frame is dropped too.
        if (!open_ || closing_ || frame->empty()) return;
        // The browser copies the bytes and keeps them in order behind what it has not sent yet.
        emscripten_websocket_send_binary(socket_, const_cast<char*>(frame->data()),
                                         static_cast<std::uint32_t>(frame->size()));
    }

    // Only asks for the end. The closed handler runs later, when on_close sees closing_ and
    // reports "closed" whatever code the browser gives.
    void close() override {
        if (ended_ || closing_) return;
        closing_ = true;
        // The browser sends what is queued first; closing one still connecting ends it at once.
        if (socket_ > 0) emscripten_websocket_close(socket_, close_normal, nullptr);
    }

    bool ended() const override { return ended_; }

private:
    static EM_BOOL on_open(int, const EmscriptenWebSocketOpenEvent*, void* self) {
        auto& link = *static_cast<WebLink*>(self);
        link.stop_timer();
        if (link.ended_) return EM_TRUE;
        link.open_ = true;
        // close() was called while the socket was still connecting. The opened handler is then
        // never called, and the close is asked for again.
        if (link.closing_) {
            emscripten_websocket_close(link.socket_, close_normal, nullptr);
            return EM_TRUE;
        }
        if (link.handlers_.opened) link.handlers_.opened();
        return EM_TRUE;
    }

    static EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* e, void* self) {
        auto& link = *static_cast<WebLink*>(self);
        if (link.ended_ || link.closing_) return EM_TRUE;
        // A text frame's bytes end with a 0 that is not part of it.
        std::size_t size = e->numBytes;
        // The text "hi" arrives with numBytes 3 and is passed on as 2 bytes.
        if (e->isText && size > 0) --size;
        if (size > net::limits::max_server_frame_bytes) {
            emscripten_websocket_close(link.socket_, close_too_big, nullptr);
            // By the time the browser's close event comes, ended_ is set, so the reason given here
            // stands and the one on_close picks is ignored.
            link.end("connection lost: the server sent a frame larger than a client takes");
            return EM_TRUE;
        }
        if (link.handlers_.message)
            link.handlers_.message(std::string_view(reinterpret_cast<const char*>(e->data), size));
        return EM_TRUE;
    }

    static EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent* e, void* self) {
        auto& link = *static_cast<WebLink*>(self);
        link.stop_timer();
        // The order of these tests matters: closing_ comes first because a close this side asked
        // for may carry any code, and !open_ comes before the code is read because a failed
        // connection has no server's close to speak of.
        if (link.closing_) {
            link.end("closed");
        } else if (!link.open_) {
            // The browser hides why (no such host, refused, TLS): only that it failed.
            link.end("cannot connect to the server");
        } else if (e->code != close_abnormal) {
            std::string text = "closed by the server";
            if (e->reason[0] != '\0') text += ": " + std::string(e->reason);
            link.end(text, true);
        } else {
            link.end("connection lost");
        }
        return EM_TRUE;
    }

    static void on_connect_timeout(void* self) {
        auto& link = *static_cast<WebLink*>(self);
        // This timer has fired, so its id is dropped before end() reaches stop_timer() and would
        // clear it.
        link.timer_ = 0;
        if (link.open_ || link.ended_) return;
        link.end("cannot connect to the server: no answer in time");
        if (link.socket_ > 0) emscripten_websocket_close(link.socket_, close_normal, nullptr);
    }

    void stop_timer() {
        if (timer_) emscripten_clear_timeout(timer_);
        timer_ = 0;
    }

    // Sets ended_ before calling out, so a handler that comes back into the link finds it ended,
    // and saves open_ before clearing it, so the handler learns whether the connection ever stood.
    // `by_server` is true only for a close the server made itself.
    void end(const std::string& reason, bool by_server = false) {
        if (ended_) return;
        ended_ = true;
        const bool was_open = open_;
        open_ = false;
        stop_timer();
        if (handlers_.closed) handlers_.closed(reason, was_open, by_server);
    }

    LinkOptions options_;
    Handlers handlers_;
    EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
    long timer_ = 0;
    bool open_ = false;
    bool closing_ = false;
    bool ended_ = false;
};

} // namespace

std::shared_ptr<Link> create_web_link(LinkOptions options, Link::Handlers handlers) {
    return std::make_shared<WebLink>(options, std::move(handlers));
}

} // namespace net
