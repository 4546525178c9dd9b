// The service over TLS: a server given a certificate speaks wss://, a client that trusts the
// certificate plays as over ws://, and one that does not trust it never gets in.
#include "harness.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

namespace nettest {
namespace {

namespace fs = std::filesystem;

// A self-signed certificate for 127.0.0.1, written as PEM files into a folder of its own.
class Certificate {
public:
    // Builds the certificate in memory, signs it and writes both PEM files, so a constructed
    // object can be handed to a server and a client at once. A failure that is checked throws,
    // which ends the test before a server starts on missing files.
    Certificate() {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("mirvalo-tls-" + std::to_string(rd()));
        fs::create_directories(dir_);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
        if (!key || !cert) throw std::runtime_error("cannot make a key");
        // The version field counts from zero, so 2 means X.509 v3, the version that may carry the
        // extensions added below.
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        // Valid from a minute ago, so a small clock difference cannot make it "not yet valid",
        // until an hour from now: a longer run would see its handshakes refused.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
        X509_set_pubkey(cert.get(), key.get());
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, which together with signing by its own key makes
        // it self-signed.
        X509_set_issuer_name(cert.get(), name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
        // The alternative name is what a client compares with the address it dialled, and CA:TRUE
        // lets the certificate stand as the root in a client's ca_file.
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            if (!ext) throw std::runtime_error("cannot make an extension");
            // X509_add_ext puts a copy at the end of the list, so the extension made here is still
            // ours to free.
            X509_add_ext(cert.get(), ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signing comes last because the signature covers all the fields and extensions set above;
        // a change after it would invalidate the certificate. The result is the signature's
        // length, 0 on failure.
        if (!X509_sign(cert.get(), key.get(), EVP_sha256()))
            throw std::runtime_error("cannot sign");
        write(cert_file(), [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
        // No cipher and no passphrase: the key is stored in the clear, so the server can load it
        // without asking for one.
        write(key_file(), [&](FILE* f) {
            return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
    }
    ~Certificate() {
        std::error_code ignored;
        // The overload with an error code does not throw for file system errors, which would end
        // the program from inside a destructor.
        fs::remove_all(dir_, ignored);
    }
    // A copy would share the folder, and the first of the two to be destroyed would delete the
    // files under the other.
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;

    std::string cert_file() const { return (dir_ / "cert.pem").string(); }
    std::string key_file() const { return (dir_ / "key.pem").string(); }

private:
    // The callback returns OpenSSL's result, where 0 is failure. The file is closed on leaving,
    // also when this throws, so its contents are flushed before a server opens it.
    template <typename Write> static void write(const std::string& path, Write w) {
        std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(path.c_str(), "w"), std::fclose);
        if (!f || !w(f.get())) throw std::runtime_error("cannot write " + path);
    }
    fs::path dir_;
};

server::Config tls_config(const Certificate& c) {
    server::Config config = quiet_config();
    config.cert_file = c.cert_file();
    config.key_file = c.key_file();
    return config;
}

class Tls : public NetTest {
protected:
    // The base gets its configuration before any member of this class exists, which is why the
    // certificate comes from a static function and not from a field.
    Tls() : NetTest(tls_config(certificate())) {}

    // One certificate for the whole run, made on first use, before the first server reads it.
    static const Certificate& certificate() {
        static const Certificate c;
        return c;
    }

    // Both kinds of client dial the same address; the only difference is whether the certificate
    // is named as a trust root.
    net::Settings wss(bool trusted) const {
        net::Settings s;
        s.server_url = "wss://127.0.0.1:" + std::to_string(port_);
        if (trusted) s.ca_file = certificate().cert_file();
        s.connect_timeout = std::chrono::milliseconds(3000);
        return s;
    }
    // A true result from connect() does not mean connected: the untrusting client gets it too and
    // fails later. Callers therefore check connected() themselves after the settle. The reference
    // stays good when more peers are added, since each lives on the heap.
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
    // Settled before ben asks, so that anna's request creates the room and his, with the same
    // name, joins it.
    a.client.join_or_create_room("secure", {4, true, true});
    ASSERT_TRUE(settle());
    b.client.join_or_create_room("secure", {4, true, true});
    ASSERT_TRUE(settle());
    ASSERT_EQ(a.client.players().size(), 2u);

    // Whole number, flag and non-ASCII text travel through the encrypted connection. Others leaves
    // out the sender, so anna's own list must stay empty.
    a.client.rpc("Klopfen", net::Target::Others, {3, true, std::string("ü")});
    ASSERT_TRUE(settle());
    ASSERT_EQ(b.rec.calls.size(), 1u);
    EXPECT_EQ(b.rec.calls[0].name, "Klopfen");
    EXPECT_TRUE(a.rec.calls.empty());
}

TEST_F(Tls, AClientThatDoesNotTrustTheCertificateDoesNotGetIn) {
    auto& c = tls_peer("carl", false);
    EXPECT_FALSE(c.client.connected());
    // The refusal is reported as an event, and it must be the first one: nothing may be announced
    // before the handshake fails.
    ASSERT_FALSE(c.rec.events.empty());
    EXPECT_NE(c.rec.events.front().find("TLS handshake failed"), std::string::npos)
        << c.rec.events.front();
}

TEST_F(Tls, ATrustedCertificateForAnotherHostIsRefused) {
    // The certificate names 127.0.0.1 only: reached as "localhost", it is not that server's.
    peers_.push_back(std::make_unique<Peer>());
    auto& p = *peers_.back();
    // Trust is given in full here, so only the check of the host name is left to refuse the
    // connection.
    auto s = wss(true);
    s.server_url = "wss://localhost:" + std::to_string(port_);
    ASSERT_TRUE(p.client.connect(s, "v1.7.3"));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(p.client.connected());
    ASSERT_FALSE(p.rec.events.empty());
    EXPECT_NE(p.rec.events.front().find("TLS handshake failed"), std::string::npos)
        << p.rec.events.front();
}

} // namespace
} // namespace nettest
