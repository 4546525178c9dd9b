/*
 * Talks to Redis over one blocking hiredis connection, opened by the first request that needs it.
 * A request passes through ensure, which connects or declines, is written out, and has its replies
 * read back in order and copied into plain RedisReply values. When sending or reading fails, drop
 * closes the connection and keeps the reason, so that a later request starts on a new one. Nothing
 * here takes a lock, so calls must not overlap.
 */
#include "server/redis_link.hpp"

#include <hiredis/hiredis.h>

#include <charconv>

namespace server {

namespace {
// Copies deeply, arrays by recursion, so that the result outlives the hiredis object. Nil and the
// reply types without a case here come out as Nil.
RedisReply convert(const redisReply& r) {
    RedisReply out;
    switch (r.type) {
    case REDIS_REPLY_INTEGER:
        out.type = RedisReply::Type::Integer;
        out.integer = r.integer;
        break;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
    case REDIS_REPLY_ERROR:
        out.type = r.type == REDIS_REPLY_STRING   ? RedisReply::Type::String
                   : r.type == REDIS_REPLY_STATUS ? RedisReply::Type::Status
                                                  : RedisReply::Type::Error;
        // Copied by length, since a value may contain zero bytes.
        out.text.assign(r.str, r.len);
        break;
    case REDIS_REPLY_ARRAY:
        out.type = RedisReply::Type::Array;
        for (std::size_t i = 0; i < r.elements; ++i)
            out.elements.push_back(convert(*r.element[i]));
        break;
    default:
        break;
    }
    return out;
}

// 1500 ms becomes 1 s and 500000 µs.
timeval to_timeval(std::chrono::milliseconds ms) {
    return {static_cast<time_t>(ms.count() / 1000),
            static_cast<suseconds_t>((ms.count() % 1000) * 1000)};
}

// Between two failed connection attempts at least this long: a Redis that is down costs a
// request nothing but the answer that it is.
constexpr std::chrono::milliseconds retry_pause{200};
} // namespace

std::optional<RedisAddress> parse_redis_url(const std::string& url) {
    constexpr std::string_view scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    RedisAddress a;
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos) {
        a.host = rest;
    } else {
        a.host = rest.substr(0, colon);
        const auto port = std::string_view(rest).substr(colon + 1);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The whole text must be the number: "63x" stops early, "70000" is out of range, and an
        // empty port fails in from_chars.
        if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return std::nullopt;
        a.port = static_cast<std::uint16_t>(value);
    }
    if (a.host.empty() || a.host.find('/') != std::string::npos) return std::nullopt;
    return a;
}

RedisLink::RedisLink(RedisAddress address, std::chrono::milliseconds timeout)
    : address_(std::move(address)), timeout_(timeout) {}

RedisLink::~RedisLink() {
    if (context_) redisFree(context_);
}

void RedisLink::drop(const std::string& why) {
    error_ = why;
    if (context_) redisFree(context_);
    context_ = nullptr;
}

bool RedisLink::ensure() {
    if (context_) return true;
    const auto now = std::chrono::steady_clock::now();
    // The pause counts from the start of the last attempt, whether it succeeded or not; the
    // default time point means none was made yet. A request inside the pause fails at once, and
    // last_error keeps the earlier reason.
    if (last_try_ != std::chrono::steady_clock::time_point{} && now - last_try_ < retry_pause)
        return false;
    last_try_ = now;
    context_ = redisConnectWithTimeout(address_.host.c_str(), address_.port, to_timeval(timeout_));
    if (!context_) {
        error_ = "out of memory";
        return false;
    }
    if (context_->err) {
        drop(context_->errstr);
        return false;
    }
    // The timeout above covers connecting only; this one bounds the later reads and writes.
    redisSetTimeout(context_, to_timeval(timeout_));
    // Read before the next line sets the flag, so the very first connection does not count as a
    // reconnection.
    reconnected_ = ever_connected_;
    ever_connected_ = true;
    return true;
}

bool RedisLink::take_reconnected() {
    const bool r = reconnected_;
    reconnected_ = false;
    return r;
}

std::optional<std::vector<RedisReply>> RedisLink::run(const std::vector<Command>& commands) {
    if (!ensure()) return std::nullopt;
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& c : commands) {
        argv.clear();
        lengths.clear();
        for (const auto& a : c) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        // hiredis copies the arguments into its output buffer, so both vectors can be reused for
        // the next command. Nothing is sent until the first reply is asked for.
        if (redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(),
                                   lengths.data()) != REDIS_OK) {
            drop(context_->errstr);
            return std::nullopt;
        }
    }
    std::vector<RedisReply> replies;
    replies.reserve(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        void* raw = nullptr;
        // A failure here gives up the replies already read as well, although Redis may have
        // carried out some of the commands.
        if (redisGetReply(context_, &raw) != REDIS_OK || !raw) {
            drop(context_->err ? context_->errstr : "no reply");
            return std::nullopt;
        }
        std::unique_ptr<redisReply, void (*)(void*)> reply(static_cast<redisReply*>(raw),
                                                           freeReplyObject);
        replies.push_back(convert(*reply));
    }
    return replies;
}

std::optional<RedisReply> RedisLink::run(const Command& command) {
    auto replies = run(std::vector<Command>{command});
    if (!replies) return std::nullopt;
    // One command gives exactly one reply, so there is a front.
    return std::move(replies->front());
}

} // namespace server
