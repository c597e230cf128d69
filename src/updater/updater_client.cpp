/*
 * Builds the HTTP clients of the updater from its settings. updater_client_options gathers the
 * options, and make_updater_client turns them into a client, relabelling a creation failure as an
 * updater error with its message unchanged.
 */
#include "updater/updater_client.hpp"

namespace kelvo::updater {

net::HttpClientOptions updater_client_options(const UpdaterSettings& settings,
                                              std::optional<std::chrono::milliseconds> timeout,
                                              std::optional<net::Url> proxy) {
  // The certificate switch is tested first, so it wins when both are set: the result is None, not
  // IgnoreHostname. With neither set the check is Full.
  const net::CertificateCheck check = settings.dangerous_accept_invalid_certs ? net::CertificateCheck::None
                                      : settings.dangerous_accept_invalid_hostnames
                                          ? net::CertificateCheck::IgnoreHostname
                                          : net::CertificateCheck::Full;
  return net::HttpClientOptions{
      .user_agent = std::string(updater_user_agent),
      .certificate_check = check,
      .timeout = timeout,
      .proxy = std::move(proxy),
  };
}

UpdaterResult<net::HttpClient> make_updater_client(net::HttpClientOptions options) {
  auto client = net::HttpClient::create(std::move(options));
  if (!client) return updater_fail(UpdaterErrorKind::HttpClient, std::move(client.error().message));
  return std::move(*client);
}

}  // namespace kelvo::updater
