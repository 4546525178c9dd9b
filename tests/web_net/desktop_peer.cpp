// The desktop side of the browser check (run.sh): a net::Client over Boost.Asio that opens a
// room, answers the page's call and waits for the page to leave.
#include "net/client.hpp"

#include <CLI/CLI.hpp>

#include <chrono>
#include <iostream>
#include <string>

namespace {

// The callbacks drive the exchange: connecting makes the room, a correct call is answered, and the
// page's leaving finishes the run. Each outcome goes through end(), whose status main returns.
class Peer final : public net::Callbacks {
public:
    explicit Peer(std::string room) : room_(std::move(room)) {}

    net::Client client{*this};
    int result = -1; // the exit status once known

    void on_connected() override { client.create_room(room_, {4, true, true}); }
    void on_connection_failed(const std::string& reason) override {
        end(1, "connection failed: " + reason);
    }
    void on_create_room_failed(net::ErrorCode, const std::string& text) override {
        end(1, "the room cannot be made: " + text);
    }
    // endl flushes, so the line reaches the script at once even through a pipe.
    void on_joined_room() override {
        // The script starts the browser on this line.
        std::cout << "ready" << std::endl;
    }
    void on_player_entered(const net::Player& p) override {
        std::cout << "the page entered as " << p.nickname << std::endl;
    }
    // Accepts just a call named Hello with one string and one 32-bit integer; get_if gives null
    // for another type. The answer proves that both values arrived: "from the page" and 31 go back
    // as "from the page!" and 32.
    void on_rpc(const net::RpcCall& call) override {
        if (call.name != "Hello" || call.params.size() != 2) return end(1, "unexpected call");
        const auto* text = std::get_if<std::string>(&call.params[0]);
        const auto* number = std::get_if<std::int32_t>(&call.params[1]);
        if (!text || !number) return end(1, "the page's call has the wrong values");
        client.rpc("Reply", net::Target::Others, {*text + "!", *number + 1});
        answered_ = true;
    }
    // Leaving counts as success only once the answer has been sent.
    void on_player_left(const net::Player&) override {
        if (answered_)
            end(0, "the page left after the exchange");
        else
            end(1, "the page left before its call");
    }
    void on_disconnected(net::DisconnectCause, const std::string& reason) override {
        end(1, "disconnected: " + reason);
    }

private:
    // The first outcome stands: later callbacks, such as a disconnect after the page has left,
    // change neither the status nor the output.
    void end(int status, const std::string& why) {
        if (result >= 0) return;
        result = status;
        (status == 0 ? std::cout : std::cerr) << why << std::endl;
    }

    std::string room_;
    bool answered_ = false;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "web_net_desktop_peer: the desktop client of the browser check of the online link"};
    std::string server;
    std::string room = "web";
    int timeout_s = 60;
    app.add_option("--server", server, "the room server, ws://HOST:PORT")->required();
    std::string ca;
    app.add_option("--ca", ca, "for wss://: the certificate to trust instead of the system's");
    app.add_option("--room", room, "the room to open")->capture_default_str();
    app.add_option("--timeout", timeout_s, "seconds to wait for the page")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    // Returns from main by itself on --help or a bad argument.
    CLI11_PARSE(app, argc, argv);

    Peer peer(room);
    net::Settings settings;
    settings.server_url = server;
    // A lost link must end the check as a failure, not be mended in the background.
    settings.reconnect = false;
    settings.ca_file = ca;
    peer.client.set_nickname("desktop");
    // An unusable address gives status 2, apart from 1 for a check that failed.
    if (!peer.client.connect(settings, "web-probe")) {
        std::cerr << "error: --server wants ws://HOST:PORT or wss://HOST:PORT, got \"" << server
                  << "\"\n";
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    while (peer.result < 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::cerr << "the page did not finish within " << timeout_s << " s\n";
            return 1;
        }
        // Waits in short steps so that result and the deadline are looked at again about every 50
        // ms.
        peer.client.wait(std::chrono::milliseconds(50));
        peer.client.pump();
    }
    return peer.result;
}
