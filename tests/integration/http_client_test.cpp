// The HTTP client against real servers: certificates, redirects, time limits, proxies and streaming.
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "test_peers.hpp"

namespace kelvo::net {
namespace {

using kelvo::testing::peers;
using kelvo::testing::Peers;

// Each call builds a client of its own, so no client state carries over from one request to the
// next. Options come by value because the user agent is overwritten before the client is made. A
// client that can't be created comes back as the same kind of error as a failed request.
Result<Response> get(const std::string& address, HttpClientOptions options = {},
                     const HeaderList& headers = {}) {
  // Replaces whatever user agent the caller set; BlankHeaderValuesAreSentEmpty compares against
  // this exact text.
  options.user_agent = "kelvo-tests/1";
  auto client = HttpClient::create(std::move(options));
  if (!client) return error_of(client);
  return client->get(net::Url::parse(address).value(), headers);
}

// The request line and headers the echo route saw, from the notes of its manifest.
nlohmann::json echoed(const Response& response) {
  // Parses twice: the body is a JSON manifest, and its "notes" field is a string that itself holds
  // JSON. A missing field throws, which fails the test.
  return nlohmann::json::parse(nlohmann::json::parse(response.body).at("notes").get<std::string>());
}

// Compares names exactly, case included, and returns the first match. An absent header gives
// nullopt and a header sent without a value gives "", a difference the credential and blank-value
// tests rely on.
std::optional<std::string> echoed_header(const nlohmann::json& echo, std::string_view name) {
  for (const auto& pair : echo.at("headers")) {
    if (pair[0] == name) return pair[1].get<std::string>();
  }
  return std::nullopt;
}

TEST(HttpClient, ServerCertificates) {
  struct Case {
    const char* server;
    int port;
    CertificateCheck check;
    bool accepted;
    // Set on rows that are accepted only because the certificate leads to the test CA. Refused
    // rows don't need it: "wrong host" under Full is refused with or without that CA.
    bool needs_trusted_ca;
  };
  const Peers& p = peers();
  const Case cases[] = {
      {"trusted", p.trusted, CertificateCheck::Full, true, true},
      {"trusted", p.trusted, CertificateCheck::IgnoreHostname, true, true},
      {"trusted", p.trusted, CertificateCheck::None, true, false},
      {"self-signed", p.self_signed, CertificateCheck::Full, false, false},
      {"self-signed", p.self_signed, CertificateCheck::IgnoreHostname, false, false},
      {"self-signed", p.self_signed, CertificateCheck::None, true, false},
      {"wrong host", p.wrong_host, CertificateCheck::Full, false, false},
      {"wrong host", p.wrong_host, CertificateCheck::IgnoreHostname, true, true},
      {"wrong host", p.wrong_host, CertificateCheck::None, true, false},
  };
  int not_run = 0;
  for (const auto& c : cases) {
    // Without the CA, three of the nine rows are passed over and counted, and the other six still
    // run.
    if (c.needs_trusted_ca && !p.ca_trusted) {
      ++not_run;
      continue;
    }
    const auto response = get(Peers::https_url(c.port, "/echo"), {.certificate_check = c.check});
    const std::string label = std::string(c.server) + " / check " + std::to_string(static_cast<int>(c.check));
    if (c.accepted) {
      ASSERT_TRUE(response) << label << ": " << response.error().message;
      EXPECT_EQ(response->head.status, 200) << label;
    } else {
      ASSERT_FALSE(response) << label;
      // Only the start of the message is fixed; the reason after it may differ between the refused
      // cases.
      EXPECT_TRUE(response.error().message.starts_with("request to " + Peers::https_url(c.port, "/echo") +
                                                       " failed: "))
          << response.error().message;
    }
  }
  // Skipped rows fail the test at the end, so a machine without the CA can't pass with a partly
  // checked table.
  if (not_run > 0) ADD_FAILURE() << not_run << " cases need the test CA in the system trust store, which is not here";
}

TEST(HttpClient, FollowsTenRedirectsAndRefusesAnEleventh) {
  // The route counts down one per hop, so /redirect/10 takes ten redirects to reach /redirect/0,
  // which answers with the echo. The query has to survive all ten.
  const auto followed = get(peers().http_url("/redirect/10?v=1"));
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_EQ(followed->head.status, 200);
  // The head carries the address that finally answered, not the one requested.
  EXPECT_EQ(followed->head.url.pathname(), "/redirect/0");
  EXPECT_EQ(echoed(*followed).at("path"), "/redirect/0?v=1");

  const auto refused = get(peers().http_url("/redirect/11"));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("too many redirects"), std::string::npos) << refused.error().message;
}

TEST(HttpClient, CredentialsStayWithTheirOrigin) {
  const HeaderList headers = {{"Authorization", "Bearer t"}, {"X-Channel", "beta"}};
  // The target is itself a query value, so it is percent-encoded. Being relative, it resolves to
  // the same host and port, and the credentials may follow.
  const std::string same_origin = peers().http_url("/redirect-to?location=" + testing::query_encode("/echo"));
  auto response = get(same_origin, {}, headers);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(echoed_header(echoed(*response), "Authorization"), "Bearer t");

  // localhost and 127.0.0.1 are different origins.
  const std::string other = "http://localhost:" + std::to_string(peers().http) + "/echo";
  response = get(peers().http_url("/redirect-to?location=" + testing::query_encode(other)), {}, headers);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(echoed_header(echoed(*response), "Authorization"), std::nullopt);
  // The custom header still arrives, so crossing origins drops the credentials alone and not the
  // caller's whole list.
  EXPECT_EQ(echoed_header(echoed(*response), "X-Channel"), "beta");
}

// A value of blanks alone is sent as an empty value: it never removes a header, the client's own included.
TEST(HttpClient, BlankHeaderValuesAreSentEmpty) {
  const HeaderList headers = {{"X-Blank", "   "}, {"Accept", " \t "}, {"X-Empty", ""}};
  const auto response = get(peers().http_url("/echo"), {}, headers);
  ASSERT_TRUE(response) << response.error().message;
  const auto echo = echoed(*response);
  // A removed header would give nullopt, which is not equal to "", so these comparisons fail on a
  // missing header as well as on a value with blanks left in it.
  EXPECT_EQ(echoed_header(echo, "X-Blank"), "");
  EXPECT_EQ(echoed_header(echo, "Accept"), "");
  EXPECT_EQ(echoed_header(echo, "X-Empty"), "");
  EXPECT_EQ(echoed_header(echo, "User-Agent"), "kelvo-tests/1");
}

TEST(HttpClient, TimeLimitCoversTheWholeRequest) {
  // The body is an encoded {}. The peer holds its answer back past the 1500 ms limit, so the
  // request can only end by running out of time.
  const auto address = peers().http_url("/respond?status=200&body=%7B%7D&delay=5");
  const auto response = get(address, {.timeout = std::chrono::milliseconds(1500)});
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().message.find("timed out"), std::string::npos) << response.error().message;
}

TEST(HttpClient, TimeLimitsBeyondTheClocksRangeMeanNoLimit) {
  // The clock counts nanoseconds: from about 9.2e12 ms on, `now + limit` would wrap into the past.
  const std::chrono::milliseconds limits[] = {
      std::chrono::milliseconds(9'300'000'000'000),
      std::chrono::milliseconds(std::numeric_limits<std::chrono::milliseconds::rep>::max()),
  };
  // The first limit is just past the edge: 9.3e12 ms is 9.3e18 ns, while a signed 64-bit count
  // ends near 9.22e18. The second is the largest value the type can hold.
  for (const auto limit : limits) {
    // The delayed answer matters: a deadline that had wrapped into the past would show up as a
    // timeout before the peer replies.
    const auto response = get(peers().http_url("/respond?status=200&body=%7B%7D&delay=1"), {.timeout = limit});
    ASSERT_TRUE(response) << limit.count() << ": " << response.error().message;
    EXPECT_EQ(response->head.status, 200);
  }
}

TEST(HttpClient, StreamsTheBodyAfterTheHead) {
  constexpr std::uint64_t size = 3 * 1024 * 1024 + 7;
  auto client = HttpClient::create({.user_agent = "kelvo-tests/1"});
  ASSERT_TRUE(client);
  std::optional<std::uint64_t> announced;
  std::uint64_t received = 0;
  int chunks = 0;
  bool pattern_holds = true;
  const ResponseHandler handler{
      .on_head =
          [&](const ResponseHead& head) {
            // No chunk may have been handed over before the head.
            EXPECT_EQ(chunks, 0);
            announced = head.content_length();
            return Flow::Continue;
          },
      .on_chunk =
          [&](std::string_view chunk) {
            // Byte i of the body is i % 251, so byte 250 is 250 and byte 251 is 0 again. The
            // position runs on across chunks, and a lost or repeated block of 256 bytes would
            // shift the pattern by 5. The cast is needed because plain char may be signed, making
            // 200 compare as -56. &= does not short-circuit, so bytes are still counted after a
            // mismatch.
            for (const char c : chunk) pattern_holds &= static_cast<unsigned char>(c) == (received++ % 251);
            ++chunks;
            return Flow::Continue;
          },
  };
  const auto done = client->get(
      net::Url::parse(peers().http_url("/bytes?count=" + std::to_string(size))).value(), {}, handler);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(announced, size);
  EXPECT_EQ(received, size);
  // More than one chunk shows that the body was passed on in pieces rather than collected first.
  EXPECT_GT(chunks, 1);
  EXPECT_TRUE(pattern_holds);

  // Stopping early is not a failure.
  int stopped_after = 0;
  // The head callback is left empty: a handler need not supply both.
  const ResponseHandler stopper{.on_head = {}, .on_chunk = [&](std::string_view) {
                                  ++stopped_after;
                                  return Flow::Stop;
                                }};
  EXPECT_TRUE(client->get(net::Url::parse(peers().http_url("/bytes?count=1000000")).value(), {}, stopper));
  // Exactly one call means that nothing more is delivered once the handler has answered Stop.
  EXPECT_EQ(stopped_after, 1);
}

TEST(HttpClient, BrokenBodyFailsAfterTheHead) {
  auto client = HttpClient::create({.user_agent = "kelvo-tests/1"});
  ASSERT_TRUE(client);
  bool head_seen = false;
  const auto done = client->get(net::Url::parse(peers().http_url("/truncated")).value(), {},
                                ResponseHandler{.on_head =
                                                    [&](const ResponseHead& head) {
                                                      head_seen = true;
                                                      // The peer announces 1000 bytes and breaks off
                                                      // early, so the head looks normal and the failure
                                                      // can only surface while the body is read.
                                                      EXPECT_EQ(head.content_length(), 1000u);
                                                      return Flow::Continue;
                                                    },
                                                .on_chunk = {}});
  EXPECT_TRUE(head_seen);
  ASSERT_FALSE(done);
}

TEST(HttpClient, UnreachableServer) {
  const auto response = get("http://127.0.0.1:" + std::to_string(peers().closed) + "/latest.json");
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().message.starts_with(
      "request to http://127.0.0.1:" + std::to_string(peers().closed) + "/latest.json failed: "))
      << response.error().message;
}

// Sets proxy variables for one test and clears them afterwards.
class ProxyEnvironment : public ::testing::Test {
 protected:
  // Keeps the pointer, not a copy of the name, so the name must live until TearDown; string
  // literals do.
  void set(const char* name, const std::string& value) {
    platform::set_environment_variable(name, value);
    names_.push_back(name);
  }
  void TearDown() override {
    // Clears rather than restores. That matches the starting state, since main empties the proxy
    // variables before the tests run, and an empty value counts as unset. It also runs after a
    // failed ASSERT.
    for (const char* name : names_) platform::set_environment_variable(name, "");
  }

 private:
  std::vector<const char*> names_;
};

TEST_F(ProxyEnvironment, PlainHttpGoesThroughTheProxyTheEnvironmentNames) {
  const char* variables[] = {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"};
  for (const char* variable : variables) {
    set(variable, peers().proxy_url());
    // Names under .invalid never resolve, so an answer can only have come through the proxy.
    const auto response = get("http://updates.invalid/latest.json?via=" + std::string(variable));
    ASSERT_TRUE(response) << variable << ": " << response.error().message;
    // The default "" turns a missing mark into a failed comparison instead of an exception.
    EXPECT_EQ(echoed(*response).value("via", ""), "proxy") << variable;
    EXPECT_EQ(echoed(*response).at("path"),
              "http://updates.invalid/latest.json?via=" + std::string(variable));
    // Cleared inside the loop so that the next variable is tried alone; otherwise the earlier one
    // could still supply the proxy.
    platform::set_environment_variable(variable, "");
  }
}

TEST_F(ProxyEnvironment, EachSchemeHasItsOwnVariable) {
  // An HTTPS proxy variable leaves plain HTTP alone.
  set("HTTPS_PROXY", peers().proxy_url());
  auto response = get(peers().http_url("/echo"));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_FALSE(echoed(*response).contains("via"));

  // …and carries HTTPS, tunnelled.
  const int connects = peers().proxy_counts().at("connects").get<int>();
  response =
      get(Peers::https_url(peers().self_signed, "/echo"), {.certificate_check = CertificateCheck::None});
  ASSERT_TRUE(response) << response.error().message;
  // A tunnel hides the request from the proxy, so it can't mark the echo; its CONNECT count is
  // compared instead. The proxy serves other tests too, hence the difference from an earlier
  // reading and not a fixed number.
  EXPECT_EQ(peers().proxy_counts().at("connects").get<int>(), connects + 1);
}

TEST_F(ProxyEnvironment, NoProxyExcludesHostsButNotAGivenProxy) {
  set("HTTP_PROXY", peers().proxy_url());
  set("NO_PROXY", "127.0.0.1,localhost");
  auto response = get(peers().http_url("/echo"));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_FALSE(echoed(*response).contains("via")) << "excluded host goes direct";

  const auto proxy = net::Url::parse(peers().proxy_url()).value();
  response = get(peers().http_url("/echo"), {.proxy = proxy});
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(echoed(*response).value("via", ""), "proxy")
      << "a proxy given to the client is used for every host";
}

TEST(HttpClient, GivenProxyCarriesEveryScheme) {
  const auto proxy = net::Url::parse(peers().proxy_url()).value();
  auto response = get("http://updates.invalid/latest.json", {.proxy = proxy});
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(echoed(*response).value("via", ""), "proxy");

  const int connects = peers().proxy_counts().at("connects").get<int>();
  // The certificate check is off because the proxy route is under test, and this way the case runs
  // without the test CA.
  response = get(Peers::https_url(peers().self_signed, "/echo"),
                 {.certificate_check = CertificateCheck::None, .proxy = proxy});
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(peers().proxy_counts().at("connects").get<int>(), connects + 1);
}

}  // namespace
}  // namespace kelvo::net
