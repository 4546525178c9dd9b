#pragma once

// What the server holds against clients that mean harm: how many connections each address has
// open, and the checks of the names a client gives (its nickname, a room's name, its version).

#include <boost/asio/ip/address.hpp>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

// Why a new connection is refused; decided when it is accepted, told once its WebSocket is open.
enum class Refusal { None, ServerFull, AddressFull, Busy };

// The address a connection is counted under: an IPv4 address as it is (also one an IPv6 socket
// sees as ::ffff:a.b.c.d), an IPv6 address by its /64, the block one subscriber is given.
std::string address_key(const boost::asio::ip::address& address);

// Connections open at once per address, from every worker thread.
class AddressCount {
public:
    explicit AddressCount(std::size_t cap) : cap_(cap) {}
    // Counts one in and returns true, or false when the address has `cap` open already.
    // Always true, counting nothing, when the cap is 0 (off).
    bool acquire(const std::string& address);
    // The end of a connection that acquire() let in.
    void release(const std::string& address);
    std::size_t open(const std::string& address);
    std::size_t cap() const { return cap_; }

private:
    const std::size_t cap_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::size_t> open_;
};

// Why a name a client gives is refused, or nothing when it is fine: not valid UTF-8, longer
// than `max_bytes`, or holding control characters (U+0000-U+001F, U+007F-U+009F), which
// would let a name break lines in a log or in the game's labels. `what` opens the text.
std::optional<std::string> name_problem(std::string_view name, std::size_t max_bytes,
                                        const char* what);

} // namespace server
