#pragma once

// One synchronous connection to Redis (hiredis), for the thread of the shared room directory
// alone. Every request waits at most the timeout; a failed one drops the connection, and the next
// request connects again, at most every so often so that a Redis that is down is not hammered.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct redisContext;

namespace server {

struct RedisReply {
    enum class Type { Nil, Integer, String, Status, Error, Array };
    Type type = Type::Nil;
    long long integer = 0;
    std::string text; // a string's, a status's or an error's
    std::vector<RedisReply> elements;
    bool nil() const { return type == Type::Nil; }
    bool error() const { return type == Type::Error; }
};

struct RedisAddress {
    std::string host;
    std::uint16_t port = 6379;
};
// redis://HOST:PORT (the port may be left out); nothing for anything else.
std::optional<RedisAddress> parse_redis_url(const std::string& url);

class RedisLink {
public:
    using Command = std::vector<std::string>;

    RedisLink(RedisAddress address, std::chrono::milliseconds timeout);
    ~RedisLink();
    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    // The replies in order, all sent at once; nothing when the connection failed or Redis is not
    // reachable. An error reply is a reply: the connection stays.
    std::optional<std::vector<RedisReply>> run(const std::vector<Command>& commands);
    std::optional<RedisReply> run(const Command& command);

    bool connected() const { return context_ != nullptr; }
    // True once after a connection was made again since the last call: what Redis held may be
    // gone (a restart), so the caller writes its part again.
    bool take_reconnected();
    // Why the last connection or request failed.
    const std::string& last_error() const { return error_; }

private:
    bool ensure();
    void drop(const std::string& why);

    RedisAddress address_;
    std::chrono::milliseconds timeout_;
    redisContext* context_ = nullptr;
    std::chrono::steady_clock::time_point last_try_{};
    bool ever_connected_ = false;
    bool reconnected_ = false;
    std::string error_;
};

} // namespace server
