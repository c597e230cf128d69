// clang-format off
// curl.h brings in winsock2.h, which must come before windows.h; security.h needs SECURITY_WIN32.
#include <curl/curl.h>
#include <windows.h>
#include <wincrypt.h>
#define SECURITY_WIN32
#include <security.h>
#include <schannel.h>
// clang-format on

#include <memory>

#include "net/server_certificate.hpp"
#include "platform/wide_text.hpp"

namespace kelvo::net {
namespace {

// Gives back one reference to a counted certificate context.
struct CertificateDeleter {
  void operator()(const CERT_CONTEXT* certificate) const { CertFreeCertificateContext(certificate); }
};
struct ChainDeleter {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using CertificatePtr = std::unique_ptr<const CERT_CONTEXT, CertificateDeleter>;
using ChainPtr = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainDeleter>;

// The policy flag of that name lives in the WinINet and WinHTTP headers; the value is fixed by the API.
constexpr DWORD ignore_name_mismatch = 0x00001000;

// Revocation is Schannel's business (best effort); the rest of the chain status must be clean.
constexpr DWORD ignored_trust_errors =
    CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION | CERT_TRUST_IS_NOT_TIME_NESTED;

// Several bits may be set at once and the first match wins: a partial chain is named even if a
// certificate has also expired. Expects at least one bit, since zero would fall through to the hex
// text.
std::string describe_trust_errors(DWORD errors) {
  if (errors & CERT_TRUST_IS_PARTIAL_CHAIN) return "the certificate chain does not reach a trusted root";
  if (errors & CERT_TRUST_IS_UNTRUSTED_ROOT)
    return "the certificate chain ends in a root that is not trusted";
  if (errors & CERT_TRUST_IS_NOT_TIME_VALID)
    return "a certificate of the chain has expired or is not yet valid";
  if (errors & CERT_TRUST_IS_REVOKED) return "a certificate of the chain has been revoked";
  if (errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE)
    return "the certificate is not valid for server authentication";
  if (errors & CERT_TRUST_IS_NOT_SIGNATURE_VALID)
    return "a certificate of the chain has an invalid signature";
  constexpr char hex[] = "0123456789abcdef";
  std::string code = "0x";
  // Eight hex digits, highest first: for 0x00000800 the shifts 28 to 12 add zeros, 8 adds "8", and
  // 4 and 0 add zeros.
  for (int shift = 28; shift >= 0; shift -= 4) code += hex[(errors >> shift) & 0xF];
  return "the certificate chain has trust errors (" + code + ")";
}

}  // namespace

// Takes the peer certificate from the live Schannel session, builds its chain, applies the SSL
// policy and last reads the chain's own status bits. A step that cannot be carried out counts as a
// refusal: its text makes on_connected abort before the request goes out.
std::optional<std::string> check_server_certificate(void* curl_handle, std::string_view host,
                                                    CertificateCheck check) {
  if (check == CertificateCheck::None) return std::nullopt;
  const curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(curl_handle, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || session == nullptr) {
    return "the TLS session could not be inspected";
  }
  // `internals` is a CtxtHandle only under Schannel, so this test must come before the cast below.
  if (session->backend != CURLSSLBACKEND_SCHANNEL) return std::nullopt;
  if (session->internals == nullptr) return "the TLS session could not be inspected";

  const CERT_CONTEXT* raw_certificate = nullptr;
  const SECURITY_STATUS status = QueryContextAttributesW(static_cast<CtxtHandle*>(session->internals),
                                                         SECPKG_ATTR_REMOTE_CERT_CONTEXT, &raw_certificate);
  if (status != SEC_E_OK || raw_certificate == nullptr) {
    return "the server sent no certificate that could be read: " +
           platform::system_error_text(static_cast<unsigned long>(status));
  }
  // The query handed over a reference, owned from here so that each later return frees it. `chain`
  // is declared after it and so is released first.
  const CertificatePtr certificate(raw_certificate);

  // The usage array takes non-const pointers, hence a writable copy of the literal.
  char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {server_auth};
  CERT_CHAIN_PARA chain_para{};
  chain_para.cbSize = sizeof chain_para;
  // With a single usage listed, the chain must allow server authentication; if not, the status
  // bits read at the end say so.
  chain_para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  chain_para.RequestedUsage.Usage.cUsageIdentifier = 1;
  chain_para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  const CERT_CHAIN_CONTEXT* raw_chain = nullptr;
  // The default engine trusts the roots of the system's store; the server's intermediates come along in
  // the certificate's own store.
  if (!CertGetCertificateChain(nullptr, certificate.get(), nullptr, certificate->hCertStore, &chain_para, 0,
                               nullptr, &raw_chain)) {
    return "the certificate chain could not be built: " + platform::system_error_text(GetLastError());
  }
  const ChainPtr chain(raw_chain);

  // Must outlive the policy call, which reads it through `pwszServerName`. on_connected has
  // already taken the brackets off an IPv6 host.
  std::wstring server_name = platform::widen(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl_para{};
  ssl_para.cbSize = sizeof ssl_para;
  ssl_para.dwAuthType = AUTHTYPE_SERVER;
  // The name is passed in either case; with IgnoreHostname the flag makes the policy overlook a
  // mismatch, while the chain is still judged.
  ssl_para.fdwChecks = check == CertificateCheck::IgnoreHostname ? ignore_name_mismatch : 0;
  ssl_para.pwszServerName = server_name.data();
  CERT_CHAIN_POLICY_PARA policy_para{};
  policy_para.cbSize = sizeof policy_para;
  policy_para.pvExtraPolicyPara = &ssl_para;
  CERT_CHAIN_POLICY_STATUS policy_status{};
  policy_status.cbSize = sizeof policy_status;
  // A true return means only that the policy could be evaluated; the verdict itself is in
  // `dwError`, so both must be looked at.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy_para, &policy_status)) {
    return "the certificate chain could not be verified: " + platform::system_error_text(GetLastError());
  }
  if (policy_status.dwError != 0) return platform::system_error_text(policy_status.dwError);
  // Some chain engines pass a chain that stops short of any root; the status bits still tell.
  const DWORD errors = chain->TrustStatus.dwErrorStatus & ~ignored_trust_errors;
  // An unknown revocation status alone is masked to zero and accepted; together with a partial
  // chain, the partial chain bit remains and the certificate is refused.
  if (errors != CERT_TRUST_NO_ERROR) return describe_trust_errors(errors);
  return std::nullopt;
}

}  // namespace kelvo::net
