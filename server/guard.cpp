/*
 * Groups connections by address to cap them, and screens names for length, encoding and control
 * characters. address_key makes the text AddressCount is meant to be keyed by; an acquire that
 * returned true is paired with one release of the same text.
 */
#include "server/guard.hpp"

#include "net/wire.hpp"

namespace server {

std::string address_key(const boost::asio::ip::address& address) {
    namespace ip = boost::asio::ip;
    if (address.is_v4()) return address.to_v4().to_string();
    const auto v6 = address.to_v6();
    // Tested before the masking: a mapped address starts with eight zero bytes, so all IPv4
    // clients of an IPv6 socket would otherwise share one key.
    if (v6.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, v6).to_string();
    auto bytes = v6.to_bytes();
    for (std::size_t i = 8; i < bytes.size(); ++i)
        bytes[i] = 0;
    return ip::address_v6(bytes).to_string() + "/64";
}

bool AddressCount::acquire(const std::string& address) {
    if (cap_ == 0) return true;
    std::lock_guard lock(mutex_);
    // A new entry starts at 0 and cap_ is at least 1 here, so a refusal never leaves an empty
    // entry behind.
    auto& n = open_[address];
    if (n >= cap_) return false;
    ++n;
    return true;
}

void AddressCount::release(const std::string& address) {
    if (cap_ == 0) return;
    std::lock_guard lock(mutex_);
    auto it = open_.find(address);
    if (it == open_.end()) return;
    if (--it->second == 0) open_.erase(it);
}

std::size_t AddressCount::open(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(address);
    return it == open_.end() ? 0 : it->second;
}

std::optional<std::string> name_problem(std::string_view name, std::size_t max_bytes,
                                        const char* what) {
    if (name.size() > max_bytes)
        return std::string(what) + " longer than " + std::to_string(max_bytes) + " bytes";
    if (!net::wire::valid_utf8(name)) return std::string(what) + " is not valid UTF-8";
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Unsigned, because where char is signed the bytes from 0x80 up would be negative and pass
        // for less than 0x20.
        const auto c = static_cast<unsigned char>(name[i]);
        // U+0080-U+009F are 0xC2 0x80-0x9F in UTF-8; the text is valid, so 0xC2 leads here.
        const bool c1 = c == 0xC2 && i + 1 < name.size() &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1)
            return std::string(what) + " holds control characters";
    }
    return std::nullopt;
}

} // namespace server
