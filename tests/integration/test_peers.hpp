#pragma once

// The loopback peers run-with-peers.sh started for this test program.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::testing {

struct Peers {
  int http = 0;             // plain HTTP on 127.0.0.1
  int trusted = 0;          // HTTPS, certificate for localhost signed by the test CA
  int self_signed = 0;      // HTTPS, self-signed certificate for localhost
  int wrong_host = 0;       // HTTPS, certificate signed by the test CA for another name
  int proxy = 0;            // forward proxy on 127.0.0.1
  int closed = 0;           // nothing listens here
  bool ca_trusted = false;  // the system trust store holds the test CA

  // "http://127.0.0.1:<http>" + path
  [[nodiscard]] std::string http_url(std::string_view path) const;
  // "https://localhost:<port>" + path
  [[nodiscard]] static std::string https_url(int port, std::string_view path);
  [[nodiscard]] std::string proxy_url() const;

  // An address of the HTTP peer that answers `status` with `body`, counted under `token` when one is given.
  [[nodiscard]] std::string respond(int status, std::string_view body, std::string_view token = {},
                                    std::string_view content_type = "application/json") const;
  // The request headers the /package route saw with `token`, in order.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> seen_headers(std::string_view token) const;
  // How many requests the HTTP peers saw with `token`.
  [[nodiscard]] int hits(std::string_view token) const;
  // The proxy's own counts: {"requests": n, "connects": n, "last": "..."}.
  [[nodiscard]] nlohmann::json proxy_counts() const;
};

// Read once from KELVO_TEST_PEERS; a test program run without the script fails every test that asks.
const Peers& peers();

// Percent-encodes everything but unreserved characters, for query values.
std::string query_encode(std::string_view text);

// A token no other test uses.
std::string unique_token(std::string_view prefix);

}  // namespace kelvo::testing
