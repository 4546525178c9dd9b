/*
 * Accepts loopback connections one at a time on a thread of its own, reads a request from each,
 * forwards it to the upstream port and writes the answer back. Io holds what that thread shares
 * with the test: the upstream port, the loss settings and the log of requests, guarded by one
 * mutex. The constructor arms the first accept before it starts the thread, and serving happens
 * inside the accept handler, so requests are logged in the order they were taken. The destructor
 * ends the loop by closing the acceptor and then joins the thread.
 */
#include "relay.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>
#include <sys/time.h>

#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct Relay::Io {
    // Declared before the acceptor, which refers to it, so that it is destroyed after it.
    asio::io_context context;
    tcp::acceptor acceptor{context};
    std::thread thread;
    mutable std::mutex mutex;
    std::uint16_t upstream = 0;
    std::string lose_part;
    int lose_count = 0;
    std::vector<Seen> seen;

    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            // A closed acceptor ends up here: nothing is armed again, the context runs out of work
            // and run() returns.
            if (ec) return;
            serve(std::move(socket));
            accept();
        });
    }

    // One request per connection, as the client sends them; handled in turn on the relay's
    // thread. A client that goes silent is given up after a while.
    void serve(tcp::socket socket) {
        timeval limit{5, 0};
        setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        beast::error_code ec;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(socket, buffer, request, ec);
        if (ec) return;
        Seen s{std::string(request.method_string()), std::string(request.target()), request.body(),
               0};
        std::uint16_t port = 0;
        bool lose = false;
        {
            std::lock_guard lock(mutex);
            port = upstream;
            if (lose_count > 0 && s.target.find(lose_part) != std::string::npos) {
                // Used up before forwarding, so a request that meets no upstream takes one of the
                // losses too.
                --lose_count;
                lose = true;
            }
        }
        http::response<http::string_body> answer;
        // forward stands before !lose, so the service has handled a request whose answer is lost;
        // port 0 skips the attempt.
        const bool answered = port != 0 && forward(request, port, answer) && !lose;
        if (answered) s.status = static_cast<int>(answer.result_int());
        {
            // Kept before the client can hear the answer, so that a test sees it then.
            std::lock_guard lock(mutex);
            seen.push_back(std::move(s));
        }
        if (answered) {
            answer.keep_alive(false);
            http::write(socket, answer, ec);
        }
        socket.shutdown(tcp::socket::shutdown_both, ec);
    }

    bool forward(http::request<http::string_body>& request, std::uint16_t port,
                 http::response<http::string_body>& answer) {
        beast::error_code ec;
        tcp::socket up(context);
        up.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        if (ec) return false;
        timeval limit{5, 0};
        setsockopt(up.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        request.keep_alive(false);
        http::write(up, request, ec);
        if (ec) return false;
        beast::flat_buffer buffer;
        http::read(up, buffer, answer, ec);
        return !ec;
    }
};

Relay::Relay() : io_(std::make_unique<Io>()) {
    tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
    io_->acceptor.open(at.protocol());
    io_->acceptor.bind(at);
    io_->acceptor.listen();
    port_ = io_->acceptor.local_endpoint().port();
    io_->accept();
    io_->thread = std::thread([io = io_.get()] { io->context.run(); });
}

Relay::~Relay() {
    // Posted, so that the acceptor is closed on the thread that uses it and not in the middle of a
    // request.
    asio::post(io_->context, [io = io_.get()] {
        beast::error_code ignored;
        io->acceptor.close(ignored);
    });
    io_->thread.join();
}

void Relay::set_upstream(std::uint16_t port) {
    std::lock_guard lock(io_->mutex);
    io_->upstream = port;
}

void Relay::lose_answers(std::string part, int n) {
    std::lock_guard lock(io_->mutex);
    io_->lose_part = std::move(part);
    io_->lose_count = n;
}

std::vector<Relay::Seen> Relay::seen() const {
    std::lock_guard lock(io_->mutex);
    return io_->seen;
}

std::vector<Relay::Seen> Relay::seen(const std::string& part) const {
    std::vector<Seen> out;
    // seen() returns a copy taken under the lock, so moving from its elements leaves the log
    // whole.
    for (auto& s : seen())
        if (s.target.find(part) != std::string::npos) out.push_back(std::move(s));
    return out;
}
