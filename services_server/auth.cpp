/*
 * Makes and checks sign-in secrets with libsodium. Tokens are random, so one fast unsalted hash
 * lets them be looked up by value, while passwords get a slow salted hash whose string carries its
 * own cost, which is why verification takes no HashLimits. Call init_crypto first: the other
 * functions do not call it themselves.
 */
#include "services_server/auth.hpp"

#include <sodium.h>

#include <array>
#include <mutex>
#include <stdexcept>

namespace services {

void init_crypto() {
    static std::once_flag once;
    static bool ok = false;
    // sodium_init returns 1 when already initialised. A failure sticks: later calls skip this and
    // throw again.
    std::call_once(once, [] { ok = sodium_init() >= 0; });
    if (!ok) throw std::runtime_error("libsodium cannot be initialised");
}

namespace {
std::string hex(const unsigned char* data, std::size_t size) {
    // sodium_bin2hex also writes a terminating NUL, so 32 bytes need 65 characters before pop_back
    // leaves 64.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}
} // namespace

std::string new_token() {
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    auto out = hex(bytes.data(), bytes.size());
    sodium_memzero(bytes.data(), bytes.size());
    return out;
}

std::string token_hash(std::string_view token) {
    std::array<unsigned char, 32> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                       0);
    return hex(digest.data(), digest.size());
}

std::string hash_password(std::string_view password, HashLimits limits) {
    const bool minimum = limits == HashLimits::Minimum;
    const auto ops = minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto mem = minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str(out.data(), password.data(), password.size(), ops, mem) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return std::string(out.data());
}

bool verify_password(std::string_view hash, std::string_view password) {
    // A longer hash would leave no room for the NUL that crypto_pwhash_str_verify needs; the
    // zeroed array supplies it.
    if (hash.size() >= crypto_pwhash_STRBYTES) return false;
    std::array<char, crypto_pwhash_STRBYTES> stored{};
    hash.copy(stored.data(), hash.size());
    return crypto_pwhash_str_verify(stored.data(), password.data(), password.size()) == 0;
}

bool same_secret(std::string_view a, std::string_view b) {
    // sodium_memcmp reads a.size() bytes from both.
    if (a.size() != b.size()) return false;
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace services
