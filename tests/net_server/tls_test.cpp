// The service over TLS: a server given a certificate speaks wss://, a client that trusts the
// certificate plays as over ws://, and one that does not trust it never gets in.
#include "harness.hpp"
#include "net/wire.hpp"
#include "tests/common/certificate.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace nettest {
namespace {

namespace fs = std::filesystem;

server::Config tls_config(const Certificate& c) {
    server::Config config = quiet_config();
    config.cert_file = c.cert_file();
    config.key_file = c.key_file();
    return config;
}

class Tls : public NetTest {
protected:
    Tls() : NetTest(tls_config(certificate())) {}

    // One certificate for the whole run, made on first use, before the first server reads it.
    static const Certificate& certificate() {
        static const Certificate c;
        return c;
    }

    net::Settings wss(bool trusted) const {
        net::Settings s;
        s.server_url = "wss://127.0.0.1:" + std::to_string(port_);
        if (trusted) s.ca_file = certificate().cert_file();
        s.connect_timeout = std::chrono::milliseconds(3000);
        return s;
    }
    Peer& tls_peer(const std::string& nickname, bool trusted = true) {
        peers_.push_back(std::make_unique<Peer>());
        auto& p = *peers_.back();
        p.client.set_nickname(nickname);
        EXPECT_TRUE(p.client.connect(wss(trusted), "v1.7.3"));
        EXPECT_TRUE(settle());
        return p;
    }
};

TEST_F(Tls, TwoTrustingClientsMeetAndTheirCallsArrive) {
    auto& a = tls_peer("anna");
    auto& b = tls_peer("ben");
    ASSERT_TRUE(a.client.connected() && b.client.connected());
    a.client.join_lobby();
    b.client.join_lobby();
    ASSERT_TRUE(settle());
    a.client.join_or_create_room("secure", {4, true, true});
    ASSERT_TRUE(settle());
    b.client.join_or_create_room("secure", {4, true, true});
    ASSERT_TRUE(settle());
    ASSERT_EQ(a.client.players().size(), 2u);

    a.client.rpc("Klopfen", net::Target::Others, {3, true, std::string("ü")});
    ASSERT_TRUE(settle());
    ASSERT_EQ(b.rec.calls.size(), 1u);
    EXPECT_EQ(b.rec.calls[0].name, "Klopfen");
    EXPECT_TRUE(a.rec.calls.empty());
}

TEST_F(Tls, AClientThatDoesNotTrustTheCertificateDoesNotGetIn) {
    auto& c = tls_peer("carl", false);
    EXPECT_FALSE(c.client.connected());
    ASSERT_FALSE(c.rec.events.empty());
    EXPECT_NE(c.rec.events.front().find("TLS handshake failed"), std::string::npos)
        << c.rec.events.front();
}

TEST_F(Tls, ATrustedCertificateForAnotherHostIsRefused) {
    // The certificate names 127.0.0.1 only: reached as "localhost", it is not that server's.
    peers_.push_back(std::make_unique<Peer>());
    auto& p = *peers_.back();
    auto s = wss(true);
    s.server_url = "wss://localhost:" + std::to_string(port_);
    ASSERT_TRUE(p.client.connect(s, "v1.7.3"));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(p.client.connected());
    ASSERT_FALSE(p.rec.events.empty());
    EXPECT_NE(p.rec.events.front().find("TLS handshake failed"), std::string::npos)
        << p.rec.events.front();
}

// A browser ends a wss:// connection with a close frame, waits for the server's, and then drops
// the TCP connection without TLS's own closing message. That is a player leaving, not a lost
// connection whose place the room keeps for him.
TEST_F(Tls, AClientThatClosesWithoutEndingTlsHasLeftItsRoom) {
    namespace asio = boost::asio;
    namespace beast = boost::beast;
    auto& a = tls_peer("anna");
    a.client.join_or_create_room("secure", {4, true, true});
    ASSERT_TRUE(settle());

    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.load_verify_file(certificate().cert_file());
    tls.set_verify_mode(asio::ssl::verify_peer);
    beast::websocket::stream<beast::ssl_stream<asio::ip::tcp::socket>> ws(io, tls);
    beast::get_lowest_layer(ws).connect({asio::ip::make_address("127.0.0.1"), port_});
    ws.next_layer().handshake(asio::ssl::stream_base::client);
    ws.handshake("127.0.0.1", "/");
    ws.binary(true);
    auto write = [&ws](const std::string& frame) { ws.write(asio::buffer(frame)); };
    write(net::wire::encode(net::wire::Hello{"v1.7.3", "page", net::wire::protocol_level}));
    write(net::wire::encode(net::wire::JoinOrCreate{"secure", {4, true, true}}));
    ASSERT_TRUE(settle_until([&] { return a.client.players().size() == 2; }));
    const auto page = a.client.players().back().actor;

    // The close frame as a client sends it (masked, here with a zero mask), code 1000.
    const unsigned char close_frame[] = {0x88, 0x82, 0, 0, 0, 0, 0x03, 0xE8};
    asio::write(ws.next_layer(), asio::buffer(close_frame));
    // Read up to the server's close frame (what the server sent before it comes first).
    std::string seen;
    char chunk[4096];
    while (seen.find("\x88\x02\x03\xE8") == std::string::npos) {
        beast::error_code ec;
        const auto n = ws.next_layer().read_some(asio::buffer(chunk), ec);
        ASSERT_FALSE(ec) << ec.message();
        seen.append(chunk, n);
    }
    beast::get_lowest_layer(ws).close();

    ASSERT_TRUE(settle_until([&] { return a.rec.saw("left " + std::to_string(page)); }));
    EXPECT_FALSE(a.rec.saw("inactive " + std::to_string(page)));
    EXPECT_EQ(a.client.players().size(), 1u);
}

} // namespace
} // namespace nettest
