#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// An HTTP relay between the client under test and the game service: it passes every request on
// and its answer back, and keeps what it passed. Told to, it loses answers (the service has
// done the work, the client never hears of it). With no service behind it, it closes each
// connection unanswered, as a service that is down does.
class Relay {
public:
    struct Seen {
        std::string method;
        std::string target;
        std::string body;
        int status = 0; // 0: the service gave no answer, or the relay lost it
    };

    Relay();
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    std::uint16_t port() const { return port_; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // 0: no service behind the relay.
    void set_upstream(std::uint16_t port);
    // The next `n` answers to requests whose target contains `part` are lost.
    void lose_answers(std::string part, int n);
    std::vector<Seen> seen() const;
    // The requests seen whose target contains `part`.
    std::vector<Seen> seen(const std::string& part) const;

private:
    struct Io;
    std::unique_ptr<Io> io_;
    std::uint16_t port_ = 0;
};
