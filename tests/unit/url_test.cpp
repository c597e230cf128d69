#include "net/url.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

namespace {

using kelvo::net::Url;
using nlohmann::json;

std::filesystem::path testdata_dir() {
#ifdef KELVO_TESTDATA_DIR
  return KELVO_TESTDATA_DIR;
#else
  // tests/unit/ -> repository root -> the shared test data beside it
  return std::filesystem::path(__FILE__).parent_path() / "../../../shared/testdata";
#endif
}

const json& wpt_data() {
  static const json data = [] {
    std::ifstream file(testdata_dir() / "urltestdata.json", std::ios::binary);
    if (!file) return json::array();
    return json::parse(file);
  }();
  return data;
}

// The scheme an input starts with, read independently of the parser under test: after the standard's
// clean-up (outer C0 controls and spaces, tabs and newlines), an ASCII letter followed by letters, digits,
// '+', '-' or '.' up to a ':'. Empty when the input has no scheme, i.e. is relative.
std::string scheme_of(std::string_view s) {
  std::string cleaned;
  for (char c : s) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  std::size_t b = 0, e = cleaned.size();
  while (b < e && static_cast<unsigned char>(cleaned[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(cleaned[e - 1]) <= 0x20) --e;
  std::string scheme;
  for (std::size_t i = b; i < e; ++i) {
    const char c = cleaned[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == ':') return i > b ? scheme : std::string();
    if (!(alpha || (i > b && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))) return {};
    scheme.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return {};
}

bool is_http(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// A case "uses http(s)" when its base (if any) has scheme http or https, and its input, when absolute,
// does too. Relative inputs without a base are not in this group.
bool uses_http(const json& c) {
  const std::string input_scheme = scheme_of(c["input"].get<std::string>());
  if (c["base"].is_null()) return is_http(input_scheme);
  return is_http(scheme_of(c["base"].get<std::string>())) && (input_scheme.empty() || is_http(input_scheme));
}

// Empty when our parser agrees with the case; otherwise what differs.
std::string mismatch(const json& c) {
  const std::string input = c["input"].get<std::string>();
  kelvo::Result<Url> parsed = [&]() -> kelvo::Result<Url> {
    if (c["base"].is_null()) return Url::parse(input);
    auto base = Url::parse(c["base"].get<std::string>());
    if (!base) return base;
    return Url::parse(input, &*base);
  }();
  if (c.value("failure", false)) {
    return parsed ? "parsed as " + parsed->href() + " but should fail" : std::string();
  }
  if (!parsed) return "failed: " + parsed.error().message;
  const Url& u = *parsed;
  const std::pair<const char*, std::string> got[] = {
      {"href", u.href()},
      {"protocol", std::string(u.protocol())},
      {"username", std::string(u.username())},
      {"password", std::string(u.password())},
      {"host", std::string(u.host())},
      {"hostname", std::string(u.hostname())},
      {"port", std::string(u.port())},
      {"pathname", std::string(u.pathname())},
      {"search", std::string(u.search())},
      {"hash", std::string(u.hash())},
      {"origin", u.origin()},
  };
  std::string diff;
  for (const auto& [key, value] : got) {
    if (!c.contains(key)) continue;
    const std::string want = c[key].get<std::string>();
    if (want != value) diff += std::string(key) + ": want \"" + want + "\" got \"" + value + "\"; ";
  }
  // The serialisation must read back as itself.
  const auto again = Url::parse(u.href());
  if (!again) {
    diff += "href does not parse again: " + again.error().message;
  } else if (again->href() != u.href()) {
    diff += "href reparses as " + again->href();
  }
  return diff;
}

// Cases of the data that the platform's IDNA library decides differently, by input, with the reason.
// With libidn2 each must still differ: when one starts to match, the library changed and the entry goes.
// IdnToAscii differs between Windows releases and Wine (Wine maps like IDNA2003, so "ß" becomes "ss"),
// so on Windows the listed cases may go either way; every unlisted case must match on both platforms.
#ifdef _WIN32
constexpr bool kDivergencesAreExact = false;
#else
constexpr bool kDivergencesAreExact = true;
#endif

const std::map<std::string, std::string> kHttpIdnaDivergences = {
    {"http://a.b.c.xn--pokxncvks",
     "libidn2 refuses the A-label: it decodes to compatibility characters that "
     "UTS #46 maps, which the IDNA revision behind the data accepts"},
    {"http://a.b.c.XN--pokxncvks", "as http://a.b.c.xn--pokxncvks"},
    {"http://a.b.c.Xn--pokxncvks", "as http://a.b.c.xn--pokxncvks"},
    {"http://10.0.0.xn--pokxncvks", "as http://a.b.c.xn--pokxncvks"},
    {"http://10.0.0.XN--pokxncvks", "as http://a.b.c.xn--pokxncvks"},
    {"http://10.0.0.xN--pokxncvks", "as http://a.b.c.xn--pokxncvks"},
    {"https://%e2%98%83",
     "libidn2 applies the IDNA2008 code point table, where symbols such as U+2603 are "
     "disallowed; UTS #46 keeps them valid"},
    {"https://xn--/", "libidn2 refuses an empty Punycode label; the data accepts it"},
#ifdef _WIN32
    {"https://faß.ExAmPlE/", "IdnToAscii under Wine and on older Windows maps ß to \"ss\" (transitional)"},
#endif
};

const std::map<std::string, std::string> kOtherIdnaDivergences = {
    {"ftp://%e2%98%83", "as https://%e2%98%83"},
    {"file://xn--/p", "as https://xn--/"},
};

// Runs the cases of one group; reports unexpected failures and listed divergences that now pass.
void check_group(bool http_group, const std::map<std::string, std::string>& divergences) {
  ASSERT_TRUE(wpt_data().is_array() && !wpt_data().empty())
      << "cannot read " << (testdata_dir() / "urltestdata.json").string();
  int run = 0;
  std::set<std::string> diverged;
  for (const auto& c : wpt_data()) {
    if (!c.is_object() || uses_http(c) != http_group) continue;
    ++run;
    const std::string input = c["input"].get<std::string>();
    const std::string diff = mismatch(c);
    if (divergences.contains(input)) {
      if (!diff.empty()) diverged.insert(input);
      continue;
    }
    EXPECT_EQ(diff, "") << "input " << c["input"].dump() << " base " << c["base"].dump();
  }
  if (kDivergencesAreExact) {
    for (const auto& [input, reason] : divergences) {
      EXPECT_TRUE(diverged.contains(input)) << "listed divergence now matches the data, unlist it: " << input;
    }
  }
  // Guards against a truncated data file: the data holds 445 cases of the http(s) group and 446 others.
  EXPECT_GT(run, 400);
}

TEST(UrlConformance, HttpAndHttpsCasesMatchTheData) { check_group(true, kHttpIdnaDivergences); }

TEST(UrlConformance, OtherSchemeCasesMatchTheData) { check_group(false, kOtherIdnaDivergences); }

struct HrefCase {
  const char* input;
  const char* href;
};

// Endpoint and package addresses of the kinds the updater meets.
TEST(Url, SerialisesUpdaterAddresses) {
  const HrefCase cases[] = {
      {"https://updates.example.com/api/desktop/updates/latest.json",
       "https://updates.example.com/api/desktop/updates/latest.json"},
      // Scheme and host lower-cased, default port dropped, dot segments resolved.
      {"HTTPS://Updates.Example.COM:443/api/./v1/../latest.json",
       "https://updates.example.com/api/latest.json"},
      {"https://h/a/%2e%2E/b/%2E/c", "https://h/b/c"},
      // Braces are encoded in a path but not in a query: the reason for both URL variable forms.
      {"https://h/{{target}}/{{arch}}/{{current_version}}?v={{current_version}}&a={{arch}}#{x}",
       "https://h/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D"
       "?v={{current_version}}&a={{arch}}#{x}"},
      {"http://127.0.0.1:8080/latest.json", "http://127.0.0.1:8080/latest.json"},
      {"http://localhost:80", "http://localhost/"},
      {"https://localhost:0443/", "https://localhost/"},
      {"wss://h:443/x", "wss://h/x"},
      {"https://[2001:DB8:0:0:0:0:0:1]:8443/p", "https://[2001:db8::1]:8443/p"},
      {"https://[::ffff:192.168.0.1]/", "https://[::ffff:c0a8:1]/"},
      {"https://[0:0:1:0:0:0:0:0]/", "https://[0:0:1::]/"},
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://0177.0.0.1./", "https://127.0.0.1/"},
      {"https://4294967295/", "https://255.255.255.255/"},
      {"https://bücher.example/ü?ü#ü", "https://xn--bcher-kva.example/%C3%BC?%C3%BC#%C3%BC"},
      {"https://B%C3%BCcher.example/", "https://xn--bcher-kva.example/"},
      {"https://user:p@ss@h/", "https://user:p%40ss@h/"},
      {"https://:@h/", "https://h/"},
      {"https://u:@h/", "https://u@h/"},
      {"https://h/a b\"c<d>`e^f?g h\"'<>`#i j`",
       "https://h/a%20b%22c%3Cd%3E%60e%5Ef?g%20h%22%27%3C%3E`#i%20j%60"},
      {"https:\\\\h\\a\\b", "https://h/a/b"},
      {" \t https://h/a\tb\nc\r \x01", "https://h/abc"},
      {"https:h/p", "https://h/p"},
      {"https://h/%zz%", "https://h/%zz%"},
      // Other schemes: opaque paths, opaque hosts, and the "/." that keeps an empty first segment a path.
      {"mailto:Someone@Example.com?subject=Hi There", "mailto:Someone@Example.com?subject=Hi%20There"},
      {"sc://H%C3%BCst/x?a'b", "sc://H%C3%BCst/x?a'b"},
      {"sc://ü/", "sc://%C3%BC/"},
      {"sc:/..//p", "sc:/.//p"},
      {"file:///C|/x/../../..", "file:///C:/"},
      {"file://localhost/etc/hosts", "file:///etc/hosts"},
      // Invalid UTF-8 reads as U+FFFD.
      {"https://h/\xFF", "https://h/%EF%BF%BD"},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.input);
    ASSERT_TRUE(url) << c.input << ": " << url.error().message;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

TEST(Url, ExposesComponents) {
  const auto url = Url::parse("https://user:secret@Example.com:8443/a/b.json?x=1&y#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->username(), "user");
  EXPECT_EQ(url->password(), "secret");
  EXPECT_EQ(url->host(), "example.com:8443");
  EXPECT_EQ(url->hostname(), "example.com");
  EXPECT_EQ(url->port(), "8443");
  EXPECT_EQ(url->port_number(), std::optional<std::uint16_t>(8443));
  EXPECT_EQ(url->pathname(), "/a/b.json");
  EXPECT_EQ(url->search(), "?x=1&y");
  EXPECT_EQ(url->query(), std::optional<std::string_view>("x=1&y"));
  EXPECT_EQ(url->hash(), "#frag");
  EXPECT_EQ(url->fragment(), std::optional<std::string_view>("frag"));
  EXPECT_EQ(url->origin(), "https://example.com:8443");
  EXPECT_TRUE(url->is_special());
  EXPECT_TRUE(url->has_host());
  EXPECT_FALSE(url->has_opaque_path());
}

TEST(Url, TellsNullFromEmptyQueryAndFragment) {
  const auto empty = Url::parse("https://h/p?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->href(), "https://h/p?#");
  EXPECT_EQ(empty->query(), std::optional<std::string_view>(""));
  EXPECT_EQ(empty->fragment(), std::optional<std::string_view>(""));
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");

  const auto none = Url::parse("https://h/p");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->query(), std::nullopt);
  EXPECT_EQ(none->fragment(), std::nullopt);
  EXPECT_EQ(none->port_number(), std::nullopt);
  EXPECT_EQ(none->port(), "");
}

TEST(Url, OriginsFollowTheScheme) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://h:443/x", "https://h"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"blob:https://h:8443/uuid", "https://h:8443"},
      {"blob:sc://h/uuid", "null"},
      {"file:///tmp/x", "null"},
      {"sc://h/", "null"},
  };
  for (const auto& [input, origin] : cases) {
    const auto url = Url::parse(input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->origin(), origin) << input;
  }
}

TEST(Url, ResolvesAgainstABase) {
  const auto base = Url::parse("https://u:p@updates.example.com:8443/api/v1/latest.json?x=1#top");
  ASSERT_TRUE(base);
  const HrefCase cases[] = {
      {"../v2/pkg.exe", "https://u:p@updates.example.com:8443/api/v2/pkg.exe"},
      {"pkg.exe?sig", "https://u:p@updates.example.com:8443/api/v1/pkg.exe?sig"},
      {"?y=2", "https://u:p@updates.example.com:8443/api/v1/latest.json?y=2"},
      {"#f", "https://u:p@updates.example.com:8443/api/v1/latest.json?x=1#f"},
      {"", "https://u:p@updates.example.com:8443/api/v1/latest.json?x=1"},
      {"/root", "https://u:p@updates.example.com:8443/root"},
      {"//cdn.example.net/p", "https://cdn.example.net/p"},
      {"\\\\cdn.example.net\\p", "https://cdn.example.net/p"},
      {"https:pkg", "https://u:p@updates.example.com:8443/api/v1/pkg"},
      {"http:pkg", "http://pkg/"},
      {"../../../../..", "https://u:p@updates.example.com:8443/"},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.input, &*base);
    ASSERT_TRUE(url) << c.input << ": " << url.error().message;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

struct FailureCase {
  const char* input;
  const char* base;
  const char* message;
};

TEST(Url, NamesEachKindOfFailure) {
  const FailureCase cases[] = {
      {"latest.json", nullptr, "relative URL without a base"},
      {"//h/p", nullptr, "relative URL without a base"},
      {"", nullptr, "relative URL without a base"},
      {"x", "mailto:someone@example.com", "relative URL with a cannot-be-a-base base"},
      {"https://", nullptr, "empty host"},
      {"https://user@/x", nullptr, "empty host"},
      {"https://:443/", nullptr, "empty host"},
      {"sc://:1/", nullptr, "empty host"},
      {"https://h:65536/", nullptr, "invalid port number"},
      {"https://h:8a/", nullptr, "invalid port number"},
      {"https://h:99999999999999999999/", nullptr, "invalid port number"},
      {"https://1.2.3.256/", nullptr, "invalid IPv4 address"},
      {"https://0x100000000/", nullptr, "invalid IPv4 address"},
      {"https://1.2.3.4.5/", nullptr, "invalid IPv4 address"},
      {"https://example.09/", nullptr, "invalid IPv4 address"},
      {"https://[1::2::3]/", nullptr, "invalid IPv6 address"},
      {"https://[::1/", nullptr, "invalid IPv6 address"},
      {"https://[1:2:3:4:5:6:7:8:9]/", nullptr, "invalid IPv6 address"},
      {"https://[::1.2.3.04]/", nullptr, "invalid IPv6 address"},
      {"https://a b/", nullptr, "invalid domain character"},
      {"https://a%25b/", nullptr, "invalid domain character"},
      {"https://a%00b/", nullptr, "invalid domain character"},
      {"https://a<b/", nullptr, "invalid domain character"},
      {"https://%FF/", nullptr, "invalid international domain name"},
      {"https://%C2%AD/", nullptr, "invalid international domain name"},
      {"sc://a b/", nullptr, "invalid host character"},
  };
  for (const auto& c : cases) {
    kelvo::Result<Url> base = Url{};
    if (c.base) base = Url::parse(c.base);
    ASSERT_TRUE(base) << c.base;
    const auto url = Url::parse(c.input, c.base ? &*base : nullptr);
    ASSERT_FALSE(url) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, c.message) << c.input;
  }
}

TEST(Url, DefaultConstructedIsAnEmptyPlaceholder) {
  const Url empty;
  EXPECT_EQ(empty.href(), "");
  EXPECT_EQ(empty.protocol(), "");
  EXPECT_EQ(empty.host(), "");
  EXPECT_EQ(empty.pathname(), "");
  EXPECT_EQ(empty.origin(), "null");
  // As a base it counts as none.
  const auto url = Url::parse("x", &empty);
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error().message, "relative URL without a base");
}

}  // namespace
