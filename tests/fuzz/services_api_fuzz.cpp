// The game service's request handling on any bytes: HTTP/1.1 requests back to back, read by
// Beast's parser with the limits the service sets, each handed to Api::handle as the service
// does, against a SQLite store in a temporary folder. Whatever comes, the answer is a known
// status with a JSON body, and never "the service failed" (500: an exception the handler did
// not expect). One account is signed in with a fixed token, so that requests can carry it:
//   Authorization: Bearer 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
// and the report token is "fuzz-report-token".
#include "fuzz_check.hpp"
#include "services_server/api.hpp"
#include "services_server/auth.hpp"
#include "services_server/sqlite_store.hpp"

#include <boost/beast/core/error.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

namespace http = boost::beast::http;
namespace fs = std::filesystem;

constexpr std::string_view kToken =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr std::int64_t kNow = 1'800'000'000;
// The store is made afresh after this many inputs, so that it does not grow without end.
constexpr int kInputsPerStore = 500;

struct Service {
    fs::path folder;
    services::Log log{services::LogLevel::Error};
    services::Project project;
    std::unique_ptr<services::Store> store;
    std::unique_ptr<services::Api> api;
    int inputs = 0;

    Service() {
        const char* shm = "/dev/shm";
        const fs::path base = fs::is_directory(shm) ? fs::path(shm) : fs::temp_directory_path();
        std::string pattern = (base / "mirvalo-fuzz-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        project = services::load_project(MIRVALO_PROJECT_FILE);
        fresh();
    }
    ~Service() {
        api.reset();
        store.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void fresh() {
        api.reset();
        store.reset();
        for (const char* f : {"store.db", "store.db-wal", "store.db-shm"})
            fs::remove(folder / f);
        store = services::open_sqlite_store((folder / "store.db").string());
        services::ApiConfig c;
        c.hash_limits = services::HashLimits::Minimum;
        c.report_token = "fuzz-report-token";
        c.address_rate = 0;
        c.account_rate = 0;
        c.auth_per_minute = 0;
        c.account_auth_per_minute = 0;
        c.events_per_minute = 0;
        c.clock = [] { return kNow; };
        api = std::make_unique<services::Api>(*store, project, c, log);
        const auto account = store->create_account(
            "Fuzzer", services::hash_password("a password", services::HashLimits::Minimum));
        FUZZ_CHECK(account);
        store->add_session(account->id, services::token_hash(kToken), kNow + 86400);
    }
};

Service& service() {
    static Service s;
    return s;
}

bool known_status(int s) {
    switch (s) {
    case 200:
    case 201:
    case 400:
    case 401:
    case 403:
    case 404:
    case 405:
    case 409:
    case 413:
    case 429:
        return true;
    default:
        return false;
    }
}

// Reads one request from the front of `rest`; false when none can be read.
bool read_request(std::string_view& rest, services::Request& out) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(8 * 1024);
    parser.body_limit(services::max_body_bytes);
    parser.eager(true);
    boost::beast::error_code ec;
    std::size_t used = 0;
    // As a socket read would: everything there is, then the end of the stream.
    auto end_of_stream = [&] {
        if (!parser.got_some()) return false;
        parser.put_eof(ec);
        return !ec;
    };
    while (!parser.is_done()) {
        if (used == rest.size()) {
            if (!end_of_stream()) return false;
            break;
        }
        const auto n = parser.put(boost::asio::buffer(rest.data() + used, rest.size() - used), ec);
        used += n;
        // Beast's read offers the parser more only once more has arrived: here nothing more
        // comes, so the stream ends (the parser must not be offered the same bytes again).
        if (ec == http::error::need_more) {
            ec = {};
            if (!end_of_stream()) return false;
            break;
        }
        if (ec || n == 0) return false;
    }
    if (!parser.is_done()) return false;
    rest.remove_prefix(used);
    auto& req = parser.get();
    out.method = std::string(req.method_string());
    out.target = std::string(req.target());
    out.authorization = std::string(req[http::field::authorization]);
    out.body = std::move(req.body());
    out.peer = "127.0.0.1";
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& s = service();
    if (++s.inputs % kInputsPerStore == 0) s.fresh();
    // An input that signed out must not leave the ones after it without a session.
    if (!s.store->session_account(services::token_hash(kToken), kNow))
        s.store->add_session(s.store->find_account("Fuzzer")->id, services::token_hash(kToken),
                             kNow + 86400);
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    services::Request request;
    for (int n = 0; n < 16 && read_request(rest, request); ++n) {
        const auto response = s.api->handle(request);
        if (response.status == 500) {
            std::fprintf(stderr, "%s %s: %s\n", request.method.c_str(), request.target.c_str(),
                         response.body.c_str());
            std::abort();
        }
        FUZZ_CHECK(known_status(response.status));
        FUZZ_CHECK(nlohmann::json::accept(response.body));
    }
    return 0;
}
