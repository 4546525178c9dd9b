// Calls from web pages (CORS): only the origins the service is told of are let in.
#include "fixture.hpp"
#include "program.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace services_test {
namespace {

// Sends hand-written HTTP requests and checks which replies carry CORS headers. preflight() and
// get_health() build the request text, raw_request() delivers it to a port, and has_cors_headers()
// shows whether the reply grants a page anything. The fixture tests run against a service
// restarted by allow() with a list of origins, or left with its default config. The last two tests
// check the origin syntax directly and then the real program with its command-line option.
const std::string kPage = "https://play.example.org";
const std::string kLocalPage = "http://127.0.0.1:8080";

// An empty origin or method leaves that header out altogether instead of sending it blank. Without
// Access-Control-Request-Method the request is a plain OPTIONS and no preflight, which one case
// below relies on.
std::string preflight(const std::string& origin, const std::string& method = "POST",
                      const std::string& target = "/v1/accounts") {
    std::string r = "OPTIONS " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!origin.empty()) r += "Origin: " + origin + "\r\n";
    if (!method.empty()) r += "Access-Control-Request-Method: " + method + "\r\n";
    r += "Access-Control-Request-Headers: authorization, content-type\r\n"
         "Connection: close\r\n\r\n";
    return r;
}

std::string get_health(const std::string& origin) {
    std::string r = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!origin.empty()) r += "Origin: " + origin + "\r\n";
    return r + "Connection: close\r\n\r\n";
}

// The prefix is compared in lower case, so the names in Reply must be lower case too. Otherwise
// this would return false for every reply, and the checks that expect no CORS headers would pass
// without testing anything. Vary does not count here.
bool has_cors_headers(const Reply& r) {
    for (const auto& [name, value] : r.headers)
        if (name.starts_with("access-control-")) return true;
    return false;
}

class Cors : public ServiceFixture {
protected:
    // The policy is part of the config a service starts with, so call this before sending
    // requests. A malformed origin makes the CorsPolicy constructor throw, and the restart is then
    // never reached.
    void allow(std::vector<std::string> origins) {
        auto cfg = config();
        cfg.cors = services::CorsPolicy(origins);
        restart(std::move(cfg));
    }
};

TEST_F(Cors, OnlyTheNamedOriginsAreLetIn) {
    allow({kPage, kLocalPage});
    struct Case {
        const char* what;
        std::string request;
        int status;       // 0: anything but the preflight's 204
        std::string echo; // the Access-Control-Allow-Origin expected; empty: no CORS at all
        bool preflight;
    };
    const Case cases[] = {
        {"preflight of a page let in", preflight(kPage), 204, kPage, true},
        {"preflight of the other page let in", preflight(kLocalPage, "GET", "/v1/me"), 204,
         kLocalPage, true},
        {"preflight of a page not let in", preflight("https://evil.example.org"), 0, "", false},
        {"preflight of a longer name", preflight(kPage + ".evil.example"), 0, "", false},
        {"preflight of another port", preflight("http://127.0.0.1:8081"), 0, "", false},
        {"preflight of another scheme", preflight("http://play.example.org"), 0, "", false},
        {"preflight of a page with no origin (a file)", preflight("null"), 0, "", false},
        {"preflight without an origin", preflight(""), 0, "", false},
        {"OPTIONS that asks for no method", preflight(kPage, ""), 0, kPage, false},
        {"request of a page let in", get_health(kPage), 200, kPage, false},
        {"request of a page not let in", get_health("https://evil.example.org"), 200, "", false},
        {"request without an origin", get_health(""), 200, "", false},
    };
    for (const auto& c : cases) {
        const auto r = raw_request(port_, c.request);
        // A status of 0 would satisfy the "not 204" check below, so it has to stop the test here.
        ASSERT_NE(r.status, 0) << c.what;
        if (c.status != 0)
            EXPECT_EQ(r.status, c.status) << c.what;
        else
            EXPECT_NE(r.status, 204) << c.what;
        // An origin not let in gets no CORS header of any kind, though its plain GET is still
        // answered with 200. It is the browser that then keeps the reply from the page.
        if (c.echo.empty()) {
            EXPECT_FALSE(has_cors_headers(r)) << c.what;
            continue;
        }
        EXPECT_EQ(r.header("access-control-allow-origin"), c.echo) << c.what;
        // The reply differs by origin, so a shared cache must not hand one page's copy to another.
        EXPECT_EQ(r.header("vary"), "Origin") << c.what;
        // The OPTIONS without a requested method takes the else branch: it gets its origin echoed
        // like an ordinary request, but no list of methods.
        if (c.preflight) {
            EXPECT_TRUE(r.body.empty()) << c.what;
            EXPECT_EQ(r.header("access-control-allow-methods"), "GET, POST, DELETE") << c.what;
            EXPECT_EQ(r.header("access-control-allow-headers"), "Authorization, Content-Type")
                << c.what;
            // In seconds: a browser may reuse the preflight's answer for up to ten minutes.
            EXPECT_EQ(r.header("access-control-max-age"), "600") << c.what;
        } else {
            EXPECT_EQ(r.header("access-control-allow-methods"), "") << c.what;
        }
    }
}

// allow() is not called here, so this pins down the fixture's default config: health requests are
// still served, but without CORS headers.
TEST_F(Cors, NoOriginIsLetInUnlessNamed) {
    // The explicit std::string gives the list one element type; a bare "null" beside two strings
    // would not compile.
    for (const auto& origin : {kPage, kLocalPage, std::string("null")}) {
        const auto p = raw_request(port_, preflight(origin));
        ASSERT_NE(p.status, 0);
        EXPECT_NE(p.status, 204) << origin;
        EXPECT_FALSE(has_cors_headers(p)) << origin;
        const auto g = raw_request(port_, get_health(origin));
        EXPECT_EQ(g.status, 200) << origin;
        EXPECT_FALSE(has_cors_headers(g)) << origin;
    }
}

TEST_F(Cors, APageLetInReadsTheAnswersOfItsRealRequests) {
    allow({kPage});
    // A sign-up, then the token in use, on one kept connection, as a page's fetch sends them.
    const std::string body = R"({"name":"Anna","password":"password1"})";
    // Content-Length counts the bytes of the body, 38 here, so it is computed from the string and
    // stays right if the JSON changes.
    const auto created = raw_request(
        port_, "POST /v1/accounts HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + kPage +
                   "\r\nContent-Type: application/json\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // The token is read from this reply, so going on after a failed sign-up would make no sense.
    ASSERT_EQ(created.status, 201) << created.body;
    EXPECT_EQ(created.header("access-control-allow-origin"), kPage);
    const std::string token = created.json()["token"];
    const auto me = raw_request(
        port_, "GET /v1/me HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + kPage +
                   "\r\nAuthorization: Bearer " + token + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.json()["name"], "Anna");
    EXPECT_EQ(me.header("access-control-allow-origin"), kPage);
    // A refusal is readable too: the page learns why.
    const auto refused =
        raw_request(port_, "GET /v1/me HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + kPage +
                               "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(refused.status, 401);
    // Without this header a browser would hide the 401 from the page's script, which would see
    // just a failed fetch.
    EXPECT_EQ(refused.header("access-control-allow-origin"), kPage);
}

TEST(CorsOrigins, AnOriginIsSchemeHostAndPortOnly) {
    struct Case {
        const char* origin;
        bool valid;
    };
    // The brackets keep the colons of an IPv6 address apart from the one before the port:
    // "[::1]:8443" is valid, while "a:1:2" is not. Even a lone trailing slash counts as a path and
    // is refused.
    const Case cases[] = {
        {"https://play.example.org", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost", true},
        {"https://[::1]:8443", true},
        {"http://[::1]", true},
        {"https://play.example.org/", false},
        {"https://play.example.org/game", false},
        {"play.example.org", false},
        {"ftp://play.example.org", false},
        {"https://", false},
        {"https://play.example.org:", false},
        {"https://play.example.org:80a", false},
        {"https://a:1:2", false},
        {"*", false},
        {"null", false},
        {"https://play example.org", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(services::CorsPolicy::valid_origin(c.origin), c.valid) << c.origin;
    // The constructor applies the same rule and throws, rather than dropping the bad entry and
    // keeping the rest.
    EXPECT_THROW(services::CorsPolicy({"https://play.example.org/"}), std::invalid_argument);
    // Written as the operator likes; browsers send origins in lower case.
    EXPECT_TRUE(services::CorsPolicy({"HTTPS://Play.Example.org"}).allows(kPage));
}

// The program: the option repeats, and a wrong origin stops it at start with a clear message.
TEST(CorsProgram, TheOptionRepeatsAndAWrongOriginIsRefused) {
    // Declared before the service so that it is destroyed after it; both runs below use the
    // database path inside.
    TempDir dir;
    const auto db = "sqlite:" + (dir.path() / "services.db").string();
    {
        // Port 0 lets the system choose a free port, which service.port() then reports. Both
        // origins must pass below, so a second --allow-origin adds to the first and does not
        // replace it.
        Program service({"--listen", "127.0.0.1:0", "--db", db, "--log-level", "warn",
                         "--allow-origin", kPage, "--allow-origin", kLocalPage});
        for (const auto& origin : {kPage, kLocalPage}) {
            const auto r = raw_request(service.port(), preflight(origin));
            EXPECT_EQ(r.status, 204) << origin;
            EXPECT_EQ(r.header("access-control-allow-origin"), origin);
        }
        EXPECT_FALSE(
            has_cors_headers(raw_request(service.port(), preflight("https://evil.example.org"))));
        EXPECT_EQ(service.end(SIGTERM), 0);
    }
    const auto err = dir.path() / "stderr.txt";
    const std::string command = std::string(MIRVALO_SERVICES_PROGRAM) +
                                " --listen 127.0.0.1:0 --db " + db +
                                " --allow-origin https://play.example.org/ 2>" + err.string();
    // This waits for the command to end, so the test also depends on the program giving up by
    // itself instead of starting to serve.
    const int status = std::system(command.c_str());
    // system() returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512.
    // WEXITSTATUS has meaning only after a normal exit, hence the assertion first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    // The message must name both the option and the value as typed, slash included, so that an
    // operator can find the mistake.
    EXPECT_NE(text.str().find("--allow-origin"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("https://play.example.org/"), std::string::npos) << text.str();
}

} // namespace
} // namespace services_test
