/*
 * Builds the server's TLS context from two files.
 */
#include "hosting/tls.hpp"

namespace hosting {

namespace ssl = boost::asio::ssl;

ssl::context tls_server_context(const std::string& cert_file, const std::string& key_file) {
    ssl::context tls(ssl::context::tls_server);
    // With the older protocols shut out, TLS 1.2 is the lowest version negotiated.
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                    ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    tls.use_certificate_chain_file(cert_file);
    // Loaded after the chain, so that the key is checked against its certificate here.
    tls.use_private_key_file(key_file, ssl::context::pem);
    return tls;
}

} // namespace hosting
