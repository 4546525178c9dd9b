#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// A small blocking HTTP/1.1 client for the service's tests: one keep-alive connection that is
// opened again when the service closed it.
namespace services_test {

struct Reply {
    int status = 0; // 0: no answer (the connection failed)
    std::string body;
    std::string retry_after;
    std::map<std::string, std::string> headers; // by lower-case name
    nlohmann::json json() const;
    // The header's value, or an empty text when the answer has none.
    std::string header(const std::string& lower_case_name) const;
};

class HttpClient {
public:
    explicit HttpClient(std::uint16_t port);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    Reply get(const std::string& target, const std::string& token = "");
    Reply post(const std::string& target, const nlohmann::json& body,
               const std::string& token = "");
    // Any method, a body as it is, and an Authorization header as it is (empty: none).
    Reply send(const std::string& method, const std::string& target, const std::string& body,
               const std::string& authorization);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes `bytes` on a fresh connection and returns the answer, for requests no client library
// would make.
Reply raw_request(std::uint16_t port, const std::string& bytes);

} // namespace services_test
