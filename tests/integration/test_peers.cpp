#include "test_peers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "net/http_client.hpp"
#include "platform/environment.hpp"

namespace kelvo::testing {
namespace {

Peers read_peers() {
  const auto text = platform::environment_variable("KELVO_TEST_PEERS");
  if (!text || text->empty()) {
    throw std::runtime_error(
        "KELVO_TEST_PEERS is not set: run this program through tests/integration/run-with-peers.sh");
  }
  const auto description = nlohmann::json::parse(*text);
  Peers found;
  found.http = description.at("http").get<int>();
  found.trusted = description.at("trusted").get<int>();
  found.self_signed = description.at("self_signed").get<int>();
  found.wrong_host = description.at("wrong_host").get<int>();
  found.proxy = description.at("proxy").get<int>();
  found.closed = description.at("closed").get<int>();
  // An unset variable or any value but `1` counts as not trusted.
  found.ca_trusted = platform::environment_variable("KELVO_TEST_CA_TRUSTED") == "1";
  return found;
}

nlohmann::json get_json(const std::string& address) {
  auto client = net::HttpClient::create({.user_agent = "kelvo-tests/1"});
  if (!client) throw std::runtime_error(client.error().message);
  auto response = client->get(net::Url::parse(address).value(), {});
  if (!response) throw std::runtime_error(response.error().message);
  return nlohmann::json::parse(response->body);
}

}  // namespace

// If reading fails, the exception leaves the static uninitialised, so the next call tries again
// and throws too instead of returning a half-filled object.
const Peers& peers() {
  static const Peers instance = read_peers();
  return instance;
}

std::string Peers::http_url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(http) + std::string(path);
}

std::string Peers::https_url(int port, std::string_view path) {
  return "https://localhost:" + std::to_string(port) + std::string(path);
}

std::string Peers::proxy_url() const { return "http://127.0.0.1:" + std::to_string(proxy); }

std::string Peers::respond(int status, std::string_view body, std::string_view token,
                           std::string_view content_type) const {
  std::string path = "/respond?status=" + std::to_string(status) + "&type=" + query_encode(content_type) +
                     "&body=" + query_encode(body);
  if (!token.empty()) path += "&token=" + query_encode(token);
  return http_url(path);
}

int Peers::hits(std::string_view token) const {
  return get_json(http_url("/hits?token=" + query_encode(token))).at("hits").get<int>();
}

std::vector<std::pair<std::string, std::string>> Peers::seen_headers(std::string_view token) const {
  return get_json(http_url("/seen?token=" + query_encode(token))).get<std::vector<std::pair<std::string, std::string>>>();
}

nlohmann::json Peers::proxy_counts() const { return get_json(proxy_url() + "/counts"); }

std::string query_encode(std::string_view text) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // Without the cast a byte such as 0xC3 could be negative and index outside `hex`; here it
    // becomes `%C3`.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                            byte == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0xF];
    }
  }
  return encoded;
}

std::string unique_token(std::string_view prefix) {
  static std::atomic<int> counter{0};
  // The counter is raised before use, so the first token ends in 1; the numbers differ across
  // threads too, because the increment is atomic.
  return std::string(prefix) + "-" + std::to_string(++counter);
}

}  // namespace kelvo::testing
