#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// HTTP/1.1 requests to the game service on a thread of their own (http.cpp; in a web page the
// browser's fetch, http_fetch.cpp, whose answers come between two frames). Answers are collected
// and taken by the owner's thread, so the game's code never waits on the network.
namespace services::http {

// Where the service listens: "http://HOST[:PORT][/PATH]" or "https://...".
struct Address {
    bool tls = false;
    std::string host;
    std::string port;
    std::string
        base; // a path every request's target is put under; "" or "/..." without '/' at the end
};
std::optional<Address> parse_address(std::string_view url);

struct Request {
    std::string method; // "GET" or "POST"
    std::string target; // "/v1/me"
    std::string body;   // JSON; empty for GET
    std::string token;  // sent as a bearer token; empty: none
};

struct Response {
    int status = 0; // 0: no answer came, `error` says why
    std::string body;
    std::string error;
};

struct WorkerOptions {
    // The whole exchange (name lookup, connection, TLS, request and answer) is given up after this.
    std::chrono::milliseconds timeout{5000};
    std::string ca_file; // https: trust this certificate file instead of the system's
};

class Worker {
public:
    Worker(Address address, WorkerOptions options);
    ~Worker(); // gives up what is in flight and joins the thread
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the request at once; its answer comes with this id from take().
    std::uint64_t send(Request request);
    // The answers that have come, in the order they came.
    std::vector<std::pair<std::uint64_t, Response>> take();
    // Waits until an answer is ready or the time is up; true when one is ready. A page cannot
    // wait: there it only tells whether one is ready.
    bool wait(std::chrono::milliseconds timeout);
    // Requests sent whose answer take() has not returned yet.
    std::size_t in_flight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace services::http
