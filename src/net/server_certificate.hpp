#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::net {

// How far a server's certificate is checked.
enum class CertificateCheck {
  Full,            // chain to a trusted root of the system's store, and a name matching the host
  IgnoreHostname,  // the chain only
  None,            // nothing: any certificate, any name
};

// Runs right after the TLS handshake of an HTTPS request on the libcurl handle `curl_handle`, before the
// request is sent. Where libcurl's TLS backend verifies by itself (OpenSSL) there is nothing to add. With
// Schannel the chain is verified here through the system's chain engine as well: Schannel's own automatic
// validation is not done by every implementation of it (Wine's accepts any certificate). Returns the reason
// when the certificate is refused.
[[nodiscard]] std::optional<std::string> check_server_certificate(void* curl_handle, std::string_view host,
                                                                  CertificateCheck check);

}  // namespace kelvo::net
