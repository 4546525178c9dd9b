#pragma once

#include <boost/asio/ssl/context.hpp>

#include <string>

namespace hosting {

// The server side of TLS 1.2 and later on a certificate chain and its private key, both PEM
// files. Throws when either cannot be read or the two do not match.
boost::asio::ssl::context tls_server_context(const std::string& cert_file,
                                             const std::string& key_file);

} // namespace hosting
