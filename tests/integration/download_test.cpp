// Downloads of signed packages from a real loopback server: progress with the announced length, the request
// headers, status failures and the signature verdict, with packages and keys made by the minisign tool.
#include "updater/download.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "test_peers.hpp"
#include "util/base64.hpp"

namespace kelvo::updater {
namespace {

using kelvo::testing::peers;
using kelvo::testing::query_encode;
using kelvo::testing::unique_token;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The fixture folder as the peers (host programs) name it, and as this program opens it.
const std::string host_fixtures = KELVO_SIGNATURE_FIXTURES;

std::string read_file(const std::string& name) {
  std::string path = host_fixtures + "/" + name;
#ifdef _WIN32
  path = "Z:" + path;  // the host's root as Wine shows it
#endif
  // Binary mode matters on Windows, where text mode would translate line ends and the bytes would
  // no longer match their signature.
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  // An ASSERT cannot be used in a function that returns a value. A missing file is recorded as a
  // failure and then read as an empty string.
  EXPECT_TRUE(in) << "missing fixture " << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

// Keys and signatures are passed on as the base64 of the whole minisign file, not only of the key
// or signature line within it.
std::string base64_file(const std::string& name) { return util::base64_encode(read_file(name)); }

struct Package {
  const char* file;
  const char* signature;
};
// The same package signed in both minisign formats. The prehashed one signs a digest, which can be
// computed while chunks arrive, whereas the legacy one signs the content itself and so needs all
// of it.
constexpr Package prehashed{"package.bin", "package.prehashed.sig"};
constexpr Package legacy{"package.bin", "package.legacy.sig"};

// Everything the callbacks saw, in order: a chunk length, or -1 for the end.
struct Seen {
  std::vector<long long> calls;
  // Gets one entry per chunk and none for the end, so it is one shorter than `calls` after a
  // completed download.
  std::vector<std::optional<std::uint64_t>> content_lengths;

  // The callbacks hold `this`, so the object has to outlive the download and stay where it is.
  DownloadProgress progress() {
    return {.on_chunk =
                [this](std::size_t length, std::optional<std::uint64_t> content_length) {
                  calls.push_back(static_cast<long long>(length));
                  content_lengths.push_back(content_length);
                },
            .on_finish = [this] { calls.push_back(-1); }};
  }
  [[nodiscard]] std::size_t bytes() const {
    std::size_t total = 0;
    // Leaves out the -1 that marks the end, so the sum is the number of bytes reported.
    for (const auto call : calls) total += call > 0 ? static_cast<std::size_t>(call) : 0;
    return total;
  }
};

// The token's initialiser runs for each new Request, so every download can be counted separately.
// The query is appended as it stands: it has to begin with & and be percent-encoded already.
struct Request {
  Package package = prehashed;
  std::string query{};  // more of the /package query
  std::string token = unique_token("download");
};

// The settings of a download: only the public key counts.
UpdaterSettings keyed(std::string pubkey) {
  UpdaterSettings settings;
  settings.pubkey = std::move(pubkey);
  return settings;
}

const UpdaterSettings& test_key() {
  // Built on first use and then shared, so the key file is read only once.
  static const UpdaterSettings settings = keyed(base64_file("key-a.pub"));
  return settings;
}

// Builds by hand what a check would have handed over. X-Check stands for a header carried over
// from the check, which lets the header test see whether it is kept or replaced.
PendingUpdate update_for(const Request& request) {
  PendingUpdate update;
  update.download_url = net::Url::parse(peers().http_url("/package?file=" +
                                                          query_encode(host_fixtures + "/" + request.package.file) +
                                                          "&token=" + request.token + request.query))
                            .value();
  update.signature = base64_file(request.package.signature);
  update.headers = {{"X-Check", "from the check"}};
  return update;
}

TEST(Download, VerifiedPackageArrivesWithItsProgress) {
  const std::string package = read_file("package.bin");
  struct Case {
    Package package;
    std::string query;
    std::optional<std::uint64_t> content_length;
  };
  // The announced length serves the progress reports only, and one that cannot be read does not
  // fail the download. %2B200003 reaches the server as +200003 and still counts as a number.
  // 200003x is not one, and 99999999999999999999 exceeds the largest 64-bit value,
  // 18446744073709551615, so both are reported as no length.
  const std::vector<Case> cases = {
      {prehashed, "", package.size()},
      {legacy, "", package.size()},
      {prehashed, "&length=none&chunks=7", std::nullopt},  // the buffer grows while it is being hashed
      {legacy, "&length=none&chunks=3", std::nullopt},
      {prehashed, "&length=%2B200003", 200003},
      {prehashed, "&length=200003x", std::nullopt},
      {prehashed, "&length=99999999999999999999", std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.package.signature) + test.query);
    Seen seen;
    const auto bytes = download_package(test_key(), update_for({test.package, test.query}), std::nullopt, std::nullopt,
                                        seen.progress());
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(std::string(bytes->bytes().begin(), bytes->bytes().end()), package);
    // At least one chunk and the end. This also makes back() below valid.
    ASSERT_GE(seen.calls.size(), 2u);
    EXPECT_EQ(seen.calls.back(), -1);  // the end, once, after every chunk
    EXPECT_EQ(std::count(seen.calls.begin(), seen.calls.end(), -1), 1);
    EXPECT_EQ(seen.bytes(), package.size());
    for (const auto& length : seen.content_lengths) EXPECT_EQ(length, test.content_length);
  }
}

TEST(Download, EmptyBodyEndsWithoutChunksAndIsVerified) {
  Seen seen;
  const auto bytes = download_package(test_key(), update_for({{"empty.bin", "empty.prehashed.sig"}}), std::nullopt,
                                      std::nullopt, seen.progress());
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(bytes->size(), 0u);
  // No chunk of length zero is reported. The empty content is still checked, against the signature
  // made for it.
  EXPECT_EQ(seen.calls, std::vector<long long>{-1});
}

TEST(Download, RequestHeaders) {
  struct Case {
    const char* name;
    // Absent and empty differ: nullopt keeps the headers of the check, while any list, even an
    // empty one, replaces them completely.
    std::optional<Headers> given;
    Headers sent;  // the headers of interest the server saw, in order
  };
  const std::vector<Case> cases = {
      {"the check's, then Accept", std::nullopt,
       {{"X-Check", "from the check"}, {"Accept", "application/octet-stream"}}},
      {"a given Accept stands alone", Headers{{"Accept", "text/plain"}}, {{"Accept", "text/plain"}}},
      {"one name twice", Headers{{"X-Twice", "1"}, {"X-Twice", "2"}},
       {{"X-Twice", "1"}, {"X-Twice", "2"}, {"Accept", "application/octet-stream"}}},
      {"an empty list drops the check's", Headers{}, {{"Accept", "application/octet-stream"}}},
      {"non-ASCII text and tabs are values too", Headers{{"X-Note", "caf\xc3\xa9\tbar"}},
       {{"X-Note", "caf\xc3\xa9\tbar"}, {"Accept", "application/octet-stream"}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const Request request;
    Seen seen;
    const auto bytes = download_package(test_key(), update_for(request), test.given, std::nullopt, seen.progress());
    ASSERT_TRUE(bytes) << bytes.error().message;
    Headers sent;
    for (const auto& [name, value] : peers().seen_headers(request.token)) {
      // Headers that the HTTP client adds by itself, such as Host, are left out, and the order of
      // the rest is kept. A repeated name therefore has to arrive as two headers in the order
      // given.
      if (name.starts_with("X-") || name == "Accept") sent.emplace_back(name, value);
    }
    EXPECT_EQ(sent, test.sent);
  }
}

TEST(Download, HeaderOverridesAreCheckedBeforeAnyRequest) {
  struct Case {
    Headers given;
    UpdaterErrorKind kind;
    const char* text;
  };
  // Among values, control characters and DEL are refused, while the tab and bytes above 0x7f pass,
  // as the test above shows. The z after each escape also ends it, because it is not a hex digit.
  // In the third case one bad header is enough to stop the request, although X-Ok is fine.
  const std::vector<Case> cases = {
      {{{"Bad Name", "x"}}, UpdaterErrorKind::HeaderName, "invalid HTTP header name"},
      {{{"", "x"}}, UpdaterErrorKind::HeaderName, "invalid HTTP header name"},
      {{{"X-Ok", "fine"}, {"X-Control", "a\x01z"}}, UpdaterErrorKind::HeaderValue, "failed to parse header value"},
      {{{"X-Del", "a\x7fz"}}, UpdaterErrorKind::HeaderValue, "failed to parse header value"},
  };
  for (const auto& test : cases) {
    const Request request;
    Seen seen;
    const auto bytes = download_package(test_key(), update_for(request), test.given, std::nullopt, seen.progress());
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().kind, test.kind);
    EXPECT_EQ(bytes.error().message, test.text);
    EXPECT_TRUE(seen.calls.empty());
    // The peers saw nothing, so the headers were judged before the request was sent.
    EXPECT_EQ(peers().hits(request.token), 0);
  }
}

TEST(Download, StatusOutsideSuccessFailsWithItsReasonPhrase) {
  struct Case {
    int status;
    const char* text;
  };
  // The backticks are part of the message. 599 has no registered reason phrase and shows the
  // placeholder instead.
  const std::vector<Case> cases = {
      {404, "`Download request failed with status: 404 Not Found`"},
      {304, "`Download request failed with status: 304 Not Modified`"},
      {500, "`Download request failed with status: 500 Internal Server Error`"},
      {599, "`Download request failed with status: 599 <unknown status code>`"},
  };
  for (const auto& test : cases) {
    Seen seen;
    const auto bytes = download_package(test_key(), update_for({prehashed, "&status=" + std::to_string(test.status)}),
                                        std::nullopt, std::nullopt, seen.progress());
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().kind, UpdaterErrorKind::DownloadStatus);
    EXPECT_EQ(bytes.error().message, test.text);
    EXPECT_TRUE(seen.calls.empty());  // nothing of the body is read
  }
  // Any status in the success range will do, not only 200. The signature must still match the body
  // that came with the 206.
  Seen partial;
  EXPECT_TRUE(download_package(test_key(), update_for({prehashed, "&status=206"}), std::nullopt, std::nullopt,
                               partial.progress()));
}

TEST(Download, SignatureVerdictComesAfterTheEnd) {
  struct Case {
    const char* signature;
    const char* key;
    UpdaterErrorKind kind;
    const char* text;
  };
  // A signature from another key is told apart from one by the right key over other content. The
  // last two were made for the empty file, one in each format.
  const std::vector<Case> cases = {
      {"package.other-key.sig", "key-a.pub", UpdaterErrorKind::SignatureCheck,
       "The signature was created with a different key than the one provided"},
      {"empty.prehashed.sig", "key-a.pub", UpdaterErrorKind::SignatureCheck, "The signature verification failed"},
      {"empty.legacy.sig", "key-a.pub", UpdaterErrorKind::SignatureCheck, "The signature verification failed"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.signature);
    auto update = update_for({});
    update.signature = base64_file(test.signature);
    Seen seen;
    const auto bytes = download_package(keyed(base64_file(test.key)), update, std::nullopt, std::nullopt, seen.progress());
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().kind, test.kind);
    EXPECT_EQ(bytes.error().message, test.text);
    ASSERT_FALSE(seen.calls.empty());
    // The end is reported before the verdict, so on_finish means that the body is complete and not
    // that the package is genuine. Only the returned result tells that.
    EXPECT_EQ(seen.calls.back(), -1);
  }
  // The key is read before the signature: a bad key is what is reported when both are bad.
  auto update = update_for({});
  update.signature = "also not";
  Seen seen;
  const auto bytes = download_package(keyed("not base64!"), update, std::nullopt, std::nullopt, seen.progress());
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().kind, UpdaterErrorKind::Base64Text);
  // Symbol 32 is the space in "not base64!", at offset 3 counted from zero. The signature is not
  // valid base64 either, so this position shows that the key was the one reported.
  EXPECT_EQ(bytes.error().message, "Invalid symbol 32, offset 3.");
}

TEST(Download, TransportFailuresAreHttpClientErrors) {
  Seen seen;
  auto refused = update_for({});
  refused.download_url = net::Url::parse("http://127.0.0.1:" + std::to_string(peers().closed) + "/p").value();
  const auto closed = download_package(test_key(), refused, std::nullopt, std::nullopt, seen.progress());
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().kind, UpdaterErrorKind::HttpClient);

  auto cut = update_for({});
  // This answer breaks off in the middle of its body. The error is one of transport, so the part
  // that did arrive is not passed on to the signature check.
  cut.download_url = net::Url::parse(peers().http_url("/truncated")).value();
  const auto truncated = download_package(test_key(), cut, std::nullopt, std::nullopt, seen.progress());
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error().kind, UpdaterErrorKind::HttpClient);

  // Only a per-download time limit applies; the check's is not carried over.
  auto slow = update_for({});
  slow.download_url = net::Url::parse(peers().http_url("/respond?delay=3&body=x")).value();
  // The limit is in milliseconds: 300 against an answer that is delayed by three seconds.
  const auto timed_out = download_package(test_key(), slow, std::nullopt, 300, seen.progress());
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().kind, UpdaterErrorKind::HttpClient);
  EXPECT_NE(timed_out.error().message.find("timed out"), std::string::npos) << timed_out.error().message;
}

TEST(Download, OverHttpsWithTheTestCa) {
  if (!peers().ca_trusted) GTEST_FAIL() << "the test CA is not trusted here (run through run-with-peers.sh as root)";
  const Request request;
  auto update = update_for(request);
  // Only scheme, host and port change. Path and query are taken over, so the same file is
  // requested and has to match the same signature.
  update.download_url = net::Url::parse(kelvo::testing::Peers::https_url(
                                             peers().trusted, std::string(update.download_url.pathname()) +
                                                                  std::string(update.download_url.search())))
                            .value();
  Seen seen;
  const auto bytes = download_package(test_key(), update, std::nullopt, std::nullopt, seen.progress());
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(bytes->size(), read_file("package.bin").size());
}

}  // namespace
}  // namespace kelvo::updater
