#pragma once

#include <optional>
#include <string>
#include <string_view>

// Tokens and password hashes, by libsodium.
namespace services {

// How much work a password hash costs. Interactive is libsodium's advice for sign-in; Minimum
// exists for tests only, where dozens of accounts are made in a second.
enum class HashLimits { Interactive, Minimum };

// Initialises libsodium once per process; throws when it cannot.
void init_crypto();

// 32 random bytes as 64 lower-case hex digits.
std::string new_token();
// The token as the store keeps it: BLAKE2b-256 of the token, hex.
std::string token_hash(std::string_view token);

// An Argon2id hash in libsodium's string form (parameters and salt included).
std::string hash_password(std::string_view password, HashLimits limits);
bool verify_password(std::string_view hash, std::string_view password);

// Compares two strings in time that depends only on their lengths.
bool same_secret(std::string_view a, std::string_view b);

} // namespace services
