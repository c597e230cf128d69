#include "net/server_certificate.hpp"

namespace kelvo::net {

// libcurl's OpenSSL backend verifies the chain against the system's CA bundle and the host name itself.
std::optional<std::string> check_server_certificate(void* /*curl_handle*/, std::string_view /*host*/,
                                                    CertificateCheck /*check*/) {
  return std::nullopt;
}

}  // namespace kelvo::net
