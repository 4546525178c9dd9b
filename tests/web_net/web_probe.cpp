// The page side of the browser check (run.sh): the networking client over the browser's
// WebSocket and the game-service requests over its fetch, both pumped from the page's frame
// loop as the game pumps them. It is refused where no server listens, joins the room of a
// desktop client, exchanges a call with it, signs up at the game service (a preflighted
// cross-origin request), reads the account back, sees that a service which lets no page in
// stays closed to it, and leaves. The outcome is one console line, "WEBNET PASS" or
// "WEBNET FAIL: why".
#include "net/client.hpp"
#include "net/page_address.hpp"
#include "services/http.hpp"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The value of NAME in the page's query string ("" when absent).
EM_JS(void, query_value, (const char* name, char* out, int size), {
    var v = new URLSearchParams(location.search).get(UTF8ToString(name)) || "";
    stringToUTF8(v, out, size);
});

std::string query(const char* name) {
    char buffer[512] = {};
    query_value(name, buffer, static_cast<int>(sizeof buffer));
    return buffer;
}

// "tls=1": the servers speak TLS (wss://, https://) to a page that does not.
std::string scheme(const std::string& plain) {
    return plain + (query("tls") == "1" ? "s://" : "://");
}

class Probe final : public net::Callbacks {
public:
    Probe()
        : room_(query("room")),
          // The stored defaults are 127.0.0.1; the page reaches its servers on its own host.
          server_(net::on_page_host(scheme("ws") + "127.0.0.1:" + query("server_port"))),
          services_(net::on_page_host(scheme("http") + "127.0.0.1:" + query("services_port"))),
          closed_(net::on_page_host(scheme("http") + "127.0.0.1:" + query("closed_port"))),
          name_("Web" + query("run")) {}

    void start() {
        std::printf("web probe: server %s, services %s\n", server_.c_str(), services_.c_str());
        started_ = emscripten_get_now();
        client_.set_nickname("page");
        // First where nothing listens: the failure must come, and the client must be free again.
        connect(scheme("ws") + "127.0.0.1:" + query("refused_port"));
    }

    void connect(const std::string& url) {
        net::Settings settings;
        settings.server_url = url;
        settings.reconnect = false;
        if (!client_.connect(settings, "web-probe")) fail("cannot connect to " + url);
    }

    // One frame of the page: what the game's frame loop does for both clients.
    void frame() {
        if (done_) return;
        client_.pump();
        if (http_)
            for (auto& [id, r] : http_->take())
                answered(id, r);
        if (closed_http_)
            for (auto& [id, r] : closed_http_->take())
                closed_answered(r);
        if (emscripten_get_now() - started_ > 30000) fail("not done within 30 s (" + step_ + ")");
    }

    void on_connected() override {
        if (!refused_seen_) return fail("connected where nothing listens");
        step_ = "joining the room";
        client_.join_or_create_room(room_, {4, true, true});
    }
    void on_connection_failed(const std::string& reason) override {
        if (refused_seen_) return fail("connection failed: " + reason);
        refused_seen_ = true;
        std::printf("web probe: refused as it should be (%s) after %.0f ms\n", reason.c_str(),
                    emscripten_get_now() - started_);
        connect(server_);
    }
    void on_join_room_failed(net::ErrorCode, const std::string& text) override {
        fail("join failed: " + text);
    }
    void on_joined_room() override {
        if (client_.players().size() != 2) return fail("the desktop client is not in the room");
        if (client_.is_master()) return fail("the page took the room over");
        step_ = "calling the desktop client";
        client_.rpc("Hello", net::Target::Others, {std::string("from the page"), 31});
    }
    void on_rpc(const net::RpcCall& call) override {
        if (call.name != "Reply") return fail("unexpected call " + call.name);
        const auto* text =
            call.params.size() == 2 ? std::get_if<std::string>(&call.params[0]) : nullptr;
        const auto* number = text ? std::get_if<std::int32_t>(&call.params[1]) : nullptr;
        if (!number || *text != "from the page!" || *number != 32)
            return fail("the desktop client's answer is wrong");
        if (call.sender != client_.master()) return fail("the answer is not the master's");
        std::printf("web probe: the desktop client answered after %.0f ms\n",
                    emscripten_get_now() - started_);
        step_ = "the game service";
        const auto address = services::http::parse_address(services_);
        const auto closed = services::http::parse_address(closed_);
        if (!address || !closed) return fail("the service address is not usable");
        http_ = std::make_unique<services::http::Worker>(*address, services::http::WorkerOptions{});
        closed_http_ =
            std::make_unique<services::http::Worker>(*closed, services::http::WorkerOptions{});
        health_ = http_->send({"GET", "/v1/health", "", ""});
        signup_ = http_->send(
            {"POST", "/v1/accounts", R"({"name":")" + name_ + R"(","password":"password1"})", ""});
        closed_http_->send({"GET", "/v1/health", "", ""});
    }
    void on_disconnected(net::DisconnectCause cause, const std::string& reason) override {
        if (cause != net::DisconnectCause::ClientRequest) return fail("disconnected: " + reason);
        done_ = true;
        std::printf("WEBNET PASS in %.0f ms\n", emscripten_get_now() - started_);
        emscripten_cancel_main_loop();
    }

private:
    void answered(std::uint64_t id, const services::http::Response& r) {
        if (id == health_) {
            if (r.status != 200 || r.body != R"({"ok":true})")
                return fail("health: " + std::to_string(r.status) + " " + r.error);
            ++services_done_;
        } else if (id == signup_) {
            if (r.status != 201) return fail("sign-up: " + std::to_string(r.status) + " " + r.body);
            const auto at = r.body.find(R"("token":")");
            if (at == std::string::npos) return fail("sign-up answered no token");
            const auto from = at + 9;
            const auto token = r.body.substr(from, r.body.find('"', from) - from);
            me_ = http_->send({"GET", "/v1/me", "", token});
        } else if (id == me_) {
            if (r.status != 200 || r.body.find(name_) == std::string::npos)
                return fail("me: " + std::to_string(r.status) + " " + r.body);
            ++services_done_;
        }
        finish_when_done();
    }

    void closed_answered(const services::http::Response& r) {
        // The browser hides the answer of a service that did not let the page in.
        if (r.status != 0) return fail("a service that lets no page in was read");
        ++services_done_;
        finish_when_done();
    }

    void finish_when_done() {
        if (services_done_ < 3 || done_) return;
        std::printf("web probe: the game service answered after %.0f ms\n",
                    emscripten_get_now() - started_);
        step_ = "leaving";
        client_.disconnect();
    }

    void fail(const std::string& why) {
        if (done_) return;
        done_ = true;
        std::printf("WEBNET FAIL: %s\n", why.c_str());
        emscripten_cancel_main_loop();
    }

    net::Client client_{*this};
    std::unique_ptr<services::http::Worker> http_;
    std::unique_ptr<services::http::Worker> closed_http_;
    std::string room_, server_, services_, closed_, name_;
    std::string step_ = "connecting";
    std::uint64_t health_ = 0, signup_ = 0, me_ = 0;
    int services_done_ = 0;
    double started_ = 0;
    bool refused_seen_ = false;
    bool done_ = false;
};

} // namespace

int main() {
    // Lives as long as the page: the main loop never returns here.
    static Probe probe;
    probe.start();
    emscripten_set_main_loop([] { probe.frame(); }, 0, 1);
}
