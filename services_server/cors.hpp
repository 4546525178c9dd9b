#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which web pages may call the service from a browser (cross-origin requests). None unless
// named: a page served from elsewhere must be let in by the service's operator.
namespace services {

class CorsPolicy {
public:
    CorsPolicy() = default;
    // Throws std::invalid_argument for an origin that is not "http(s)://HOST[:PORT]".
    explicit CorsPolicy(const std::vector<std::string>& origins);

    // An origin as a browser sends it (in any case): scheme, "://", host, an optional port,
    // nothing after.
    static bool valid_origin(std::string_view text);

    // The request's Origin header names a page that is let in.
    bool allows(std::string_view origin) const;
    bool empty() const { return origins_.empty(); }

private:
    std::vector<std::string> origins_; // lower case, as browsers send them
};

// What a preflight answers, and what every answer to a page that is let in carries.
inline constexpr char cors_allowed_methods[] = "GET, POST, DELETE";
inline constexpr char cors_allowed_headers[] = "Authorization, Content-Type";
inline constexpr char cors_max_age_seconds[] = "600";

} // namespace services
