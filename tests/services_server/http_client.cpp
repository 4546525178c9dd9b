#include "http_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cctype>
#include <optional>

namespace services_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A body that isn't JSON gives a discarded value instead of an exception.
nlohmann::json Reply::json() const {
    return nlohmann::json::parse(body, nullptr, false);
}

std::string Reply::header(const std::string& lower_case_name) const {
    const auto it = headers.find(lower_case_name);
    return it == headers.end() ? std::string() : it->second;
}

namespace {
Reply reply_of(const http::response<http::string_body>& res) {
    Reply r{static_cast<int>(res.result_int()),
            res.body(),
            std::string(res[http::field::retry_after]),
            {}};
    // Names are lowered so that header() finds them however the service wrote them. If a field
    // comes twice, the later value replaces the earlier one.
    for (const auto& field : res) {
        std::string name(field.name_string());
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        r.headers[name] = std::string(field.value());
    }
    return r;
}
} // namespace

struct HttpClient::Impl {
    std::uint16_t port;
    asio::io_context context;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;

    void connect() {
        stream.emplace(context);
        stream->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        stream->socket().set_option(tcp::no_delay(true));
        // Bytes left over from the old connection would otherwise be read as the start of the next
        // answer.
        buffer.clear();
    }

    // Connects when there is no open stream, then writes and reads once. An empty result means the
    // transfer failed; a failed connect throws instead, and send() treats both alike.
    std::optional<Reply> once(const http::request<http::string_body>& req) {
        beast::error_code ec;
        if (!stream) connect();
        stream->expires_after(std::chrono::seconds(20));
        http::write(*stream, req, ec);
        if (ec) return std::nullopt;
        http::response_parser<http::string_body> parser;
        // An answer above 16 MiB ends in a read error and so counts as no answer.
        parser.body_limit(16 * 1024 * 1024);
        http::read(*stream, buffer, parser, ec);
        if (ec) return std::nullopt;
        auto& res = parser.get();
        Reply r = reply_of(res);
        // The service announced that it closes, so the next call has to connect anew.
        if (!res.keep_alive()) stream.reset();
        return r;
    }
};

HttpClient::HttpClient(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    impl_->port = port;
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
HttpClient::~HttpClient() = default;

Reply HttpClient::send(const std::string& method, const std::string& target,
                       const std::string& body, const std::string& authorization) {
    http::request<http::string_body> req(http::string_to_verb(method), target, 11);
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/json");
    if (!authorization.empty()) req.set(http::field::authorization, authorization);
    req.body() = body;
    // Sets Content-Length from the body, so the body must be in place first.
    req.prepare_payload();
    req.keep_alive(true);
    // A kept connection may have been closed by the service meanwhile: one more try on a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (auto r = impl_->once(req)) return *r;
        } catch (const std::exception&) {
        }
        // If the answer was lost, the request reaches the service a second time. A report carries
        // the same key then and counts once.
        impl_->stream.reset();
    }
    return {};
}

Reply HttpClient::get(const std::string& target, const std::string& token) {
    return send("GET", target, "", token.empty() ? "" : "Bearer " + token);
}

Reply HttpClient::post(const std::string& target, const nlohmann::json& body,
                       const std::string& token) {
    return send("POST", target, body.dump(), token.empty() ? "" : "Bearer " + token);
}

Reply raw_request(std::uint16_t port, const std::string& bytes) {
    asio::io_context context;
    beast::tcp_stream stream(context);
    beast::error_code ec;
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return {};
    stream.expires_after(std::chrono::seconds(10));
    asio::write(stream, asio::buffer(bytes), ec);
    if (ec) return {};
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    http::read(stream, buffer, parser, ec);
    if (ec) return {};
    return reply_of(parser.get());
}

} // namespace services_test
