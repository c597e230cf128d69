// The update check against real endpoints on loopback: the outcome rules, the version rule, the platform
// lookup, the request it sends and the pending update it makes.
#include "updater/check.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "shell/background_tasks.hpp"
#include "test_peers.hpp"
#include "util/log.hpp"

namespace kelvo::updater {
namespace {

using kelvo::testing::peers;
using kelvo::testing::Peers;
using kelvo::testing::unique_token;
using nlohmann::json;

// The package address of flat manifests here and of the peers' echo route.
constexpr const char* package_url = "https://example.invalid/kelvo-setup.exe";

// The flat form puts url and signature beside the version instead of under a platform key, so one
// document answers for whatever target the check looks up. The version goes in unparsed, which
// lets a test send a malformed one such as V0.2.0.
std::string flat(const std::string& version) {
  return json{{"version", version}, {"url", package_url}, {"signature", "c2ln"}}.dump();
}

json entry(const std::string& name) {
  return {{"url", "https://dl.example/" + name}, {"signature", "sig-" + name}};
}

std::string mapped(const std::string& version, const std::vector<std::string>& keys) {
  // Starts as an explicit object because a default json value is null: mapped("0.0.1", {}) has to
  // send an empty object under `platforms`. The json type keeps its members sorted by name, so the
  // order of `keys` does not reach the document and cannot decide which entry is chosen.
  json platforms = json::object();
  for (const auto& key : keys) platforms[key] = entry(key);
  return json{{"version", version}, {"platforms", platforms}}.dump();
}

// The scenario tables fill this by position, as {{endpoints}, {options}}, so a new member belongs
// at the end. With the default current version of 0.1.0, a manifest announcing 0.2.0 is an update.
struct CheckInput {
  std::vector<std::string> endpoints;
  CheckOptions options{};
  UpdaterSettings settings{};
  std::string current_version = "0.1.0";
};

// Wraps a test's input in the context that the updater works from. System, architecture and bundle
// kind are fixed values, so the lookup keys are windows-x86_64-nsis and windows-x86_64 whichever
// host runs the tests. The settings are copied first, which leaves the caller's input untouched
// and reusable.
std::shared_ptr<const UpdateContext> context_for(const CheckInput& setup) {
  UpdaterSettings settings = setup.settings;
  settings.pubkey = "test-key";
  settings.dangerous_insecure_transport_protocol = true;
  // Appended in the order given, which is the order in which the check asks them. The fallback
  // scenarios depend on that.
  for (const auto& text : setup.endpoints) settings.endpoints.push_back(EndpointTemplate::parse(text).value());
  return std::make_shared<const UpdateContext>(UpdateContext{
      .settings = std::move(settings),
      .current_version = util::Version::parse(setup.current_version).value(),
      .app_name = "Kelvo",
      .os_name = "windows",
      .arch = "x86_64",
      .bundle_kind = "nsis",
      .executable_path =
          [] { return Result<std::filesystem::path>(std::filesystem::path("/opt/kelvo/kelvo.exe")); },
      .own_arguments = [] { return std::vector<std::string>{"--minimized"}; },
  });
}

CheckOutcome check(const CheckInput& setup) {
  auto prepared = prepare_check(setup.options, context_for(setup));
  // A failure while preparing comes back as an ordinary outcome, so the tests see one kind of
  // error whether it arose before or during the run.
  if (!prepared) return error_of(prepared);
  return run_check(*prepared);
}

// What the echo route saw, from the notes of the manifest it answered.
json echoed(const PendingUpdate& update) { return json::parse(update.body.value()); }

// Kept as a list of pairs rather than a map, so that a header sent twice shows up twice and in its
// place. An answer without `headers` makes at() throw, which fails the test.
std::vector<std::pair<std::string, std::string>> echoed_headers(const PendingUpdate& update) {
  return echoed(update).at("headers").get<std::vector<std::pair<std::string, std::string>>>();
}

// Which members count depends on `what`: download_url is read only for Update, kind and prefix
// only for Failure, and NoUpdate uses none of the others. The default address is the one that flat
// manifests and the echo route announce.
struct Expect {
  enum What { Update, NoUpdate, Failure } what;
  std::string text;  // Update: the version; Failure: the message (or its beginning, with `prefix`)
  UpdaterErrorKind kind = UpdaterErrorKind::Settings;
  bool prefix = false;
  std::string download_url = package_url;
};

Expect update(std::string version, std::string download_url = package_url) {
  return {.what = Expect::Update, .text = std::move(version), .download_url = std::move(download_url)};
}
Expect no_update() { return {.what = Expect::NoUpdate, .text = {}}; }
// Pass `prefix` when the message ends in detail from a lower layer, such as the transport's own
// words after "failed: ". Otherwise the whole text has to match.
Expect failure(UpdaterErrorKind kind, std::string message, bool prefix = false) {
  return {.what = Expect::Failure, .text = std::move(message), .kind = kind, .prefix = prefix};
}

struct Scenario {
  std::string name;
  CheckInput setup;
  Expect expect;
  std::vector<std::string> never_asked{};  // tokens of endpoints that must not be requested
};

// Runs one scenario from start to end. The ASSERT macros return from this function only, so after
// a failed scenario the caller's loop still goes on to the next one, and the trace puts the
// scenario's name on each failure. A fatal failure also skips the never_asked check at the end.
void verify(const Scenario& s) {
  SCOPED_TRACE(s.name);
  const auto outcome = check(s.setup);
  // An outcome has three states: an error, a success holding an empty optional (no update), and a
  // success holding an update. Each case settles the outer state before looking inside. The text
  // after << is evaluated only when the assertion fails, so error() and version are not touched in
  // a state that lacks them.
  switch (s.expect.what) {
    case Expect::Update:
      ASSERT_TRUE(outcome) << outcome.error().message;
      ASSERT_TRUE(outcome->has_value()) << "no update";
      EXPECT_EQ((*outcome)->version, s.expect.text);
      EXPECT_EQ((*outcome)->download_url.href(), s.expect.download_url);
      break;
    case Expect::NoUpdate:
      ASSERT_TRUE(outcome) << outcome.error().message;
      EXPECT_FALSE(outcome->has_value()) << (*outcome)->version;
      break;
    case Expect::Failure:
      ASSERT_FALSE(outcome) << (outcome->has_value() ? (*outcome)->version : "no update");
      EXPECT_EQ(outcome.error().kind, s.expect.kind) << outcome.error().message;
      if (s.expect.prefix) {
        EXPECT_TRUE(outcome.error().message.starts_with(s.expect.text)) << outcome.error().message;
      } else {
        EXPECT_EQ(outcome.error().message, s.expect.text);
      }
      break;
  }
  // The check has returned by now, so the peers' counts are final for it. The tokens come from
  // unique_token, which keeps requests of other scenarios out of these counts.
  for (const auto& token : s.never_asked) EXPECT_EQ(peers().hits(token), 0) << token;
}

// Some answers send the check to the next endpoint: a 404, a 500, a failed connection or a
// manifest that cannot be used. Others end it there: a 204, a body that is not JSON or is nested
// too deeply, and a body that breaks off. When the list runs out, the last recorded failure is the
// result. A bad status records none, so unreachable followed by 500 still reports the connection,
// and two 404s give NoRelease.
TEST(Check, EndpointOutcomes) {
  const Peers& p = peers();
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(p.closed) + "/latest.json";
  // Each token is needed twice, in the address of the endpoint that must stay unasked and in the
  // scenario's never_asked list, so they are made before the table.
  const std::string second = unique_token("second");
  const std::string after_html = unique_token("after-html");
  const std::string after_truncated = unique_token("after-truncated");
  const std::string after_deep = unique_token("after-deep");
  // The nesting limit is 128 levels with the document counted as the first. A depth of 127 makes 1
  // + 127 = 128 and is still read, while 20000 is refused with an ordinary error rather than by
  // exhausting the stack.
  const std::vector<Scenario> scenarios = {
      {"404 then a newer release", {{p.respond(404, ""), p.respond(200, flat("0.2.0"))}}, update("0.2.0")},
      {"204 ends the check",
       {{p.respond(204, ""), p.respond(200, flat("0.2.0"), second)}},
       no_update(),
       {second}},
      {"204 drops an earlier failure", {{unreachable, p.respond(204, "")}}, no_update()},
      {"unreachable then 500 keeps the first failure",
       {{unreachable, p.respond(500, "")}},
       failure(UpdaterErrorKind::HttpClient, "request to " + unreachable + " failed: ", true)},
      {"both 404",
       {{p.respond(404, ""), p.respond(404, "")}},
       failure(UpdaterErrorKind::NoRelease, "Could not fetch a valid release JSON from the remote")},
      {"HTML body ends the check",
       {{p.respond(200, "<!doctype html><p>Maintenance</p>", "", "text/html"),
         p.respond(200, flat("0.2.0"), after_html)}},
       failure(UpdaterErrorKind::HttpClient, "error decoding the response body of ", true),
       {after_html}},
      // The document is level 1, its `extra` member's arrays the levels below it.
      {"127 levels below the document are read", {{p.http_url("/nested?depth=127")}}, update("9.9.9")},
      {"deeper nesting ends the check",
       {{p.http_url("/nested?depth=20000"), p.respond(200, flat("0.2.0"), after_deep)}},
       failure(UpdaterErrorKind::HttpClient,
               "error decoding the response body of " + p.http_url("/nested?depth=20000") +
                   ": the update response is nested more than 128 levels deep"),
       {after_deep}},
      {"body broken off ends the check",
       {{p.http_url("/truncated"), p.respond(200, flat("0.2.0"), after_truncated)}},
       failure(UpdaterErrorKind::HttpClient, "request to " + p.http_url("/truncated") + " failed: ", true),
       {after_truncated}},
      {"missing version, then 404",
       {{p.respond(200, R"({"notes":"x"})"), p.respond(404, "")}},
       failure(UpdaterErrorKind::ManifestInvalid, "missing field `version`")},
      {"unreadable manifest, then a good one",
       {{p.respond(200, R"({"notes":"x"})"), p.respond(200, flat("0.3.0"))}},
       update("0.3.0")},
      {"a later failure replaces an earlier one",
       {{p.respond(200, R"({"notes":"x"})"), unreachable}},
       failure(UpdaterErrorKind::HttpClient, "request to " + unreachable + " failed: ", true)},
      {"pub_date not RFC 3339, then 404",
       {{p.respond(200, R"({"version":"0.2.0","pub_date":"31.01.2025","url":"https://a/","signature":"s"})"),
         p.respond(404, "")}},
       failure(UpdaterErrorKind::ManifestInvalid, "invalid value for `pub_date`: ", true)},
      {"pub_date not RFC 3339, then a good release",
       {{p.respond(200, R"({"version":"0.2.0","pub_date":"31.01.2025","url":"https://a/","signature":"s"})"),
         p.respond(200, flat("0.2.1"))}},
       update("0.2.1")},
  };
  for (const auto& s : scenarios) verify(s);
}

TEST(Check, VersionRule) {
  const Peers& p = peers();
  // Without downgrades the option stays unset instead of being set to false, so these cases go
  // through the default of the check.
  const auto one = [&](const std::string& manifest, bool downgrades = false) {
    return CheckInput{.endpoints = {p.respond(200, manifest)},
                      .options = {.allow_downgrades = downgrades ? std::optional(true) : std::nullopt}};
  };
  // Measured against the current version 0.1.0. Leading lowercase v's are dropped, however many of
  // the two shown there are, but a capital V is a parse error. Allowing downgrades turns "newer"
  // into "different": 0.0.9 and 0.1.0-beta.1 are then offered, while an equal 0.1.0 still is not.
  // SemVer's precedence ignores build metadata, yet here it ranks, so 0.1.0+2 counts as newer than
  // 0.1.0.
  const std::vector<Scenario> scenarios = {
      {"plain", one(flat("0.2.0")), update("0.2.0")},
      {"one v", one(flat("v0.2.0")), update("0.2.0")},
      {"two vs", one(flat("vv0.2.0")), update("0.2.0")},
      {"capital V", one(flat("V0.2.0")),
       failure(UpdaterErrorKind::ManifestInvalid,
               "unexpected character 'V' while parsing major version number")},
      {"version under `name`",
       one(R"({"name":"0.2.0","url":"https://example.invalid/kelvo-setup.exe","signature":"s"})"),
       update("0.2.0")},
      {"equal", one(flat("0.1.0")), no_update()},
      {"equal with downgrades allowed", one(flat("0.1.0"), true), no_update()},
      {"build metadata ranks above none", one(flat("0.1.0+2")), update("0.1.0+2")},
      {"pre-release is older", one(flat("0.1.0-beta.1")), no_update()},
      {"pre-release with downgrades allowed", one(flat("0.1.0-beta.1"), true), update("0.1.0-beta.1")},
      {"older with downgrades allowed", one(flat("0.0.9"), true), update("0.0.9")},
  };
  for (const auto& s : scenarios) verify(s);

  // Build metadata against a current version that has some.
  verify({"lower build metadata",
          {.endpoints = {p.respond(200, flat("1.0.0+1"))}, .current_version = "1.0.0+2"},
          no_update()});
  // Numeric build metadata compares as numbers: 10 is above 9, although as text "10" would sort
  // before "9" and the update would be missed.
  verify({"higher build metadata",
          {.endpoints = {p.respond(200, flat("1.0.0+10"))}, .current_version = "1.0.0+9"},
          update("1.0.0+10")});
}

TEST(Check, PlatformLookup) {
  const Peers& p = peers();
  // These are the addresses entry() makes for the two keys, so comparing download_url shows which
  // key won.
  const std::string nsis = "https://dl.example/windows-x86_64-nsis";
  const std::string plain = "https://dl.example/windows-x86_64";
  // The message lists the keys in the order they are tried, the one with the bundle kind first.
  const std::string fallbacks =
      "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
      "response "
      "`platforms` object";
  // The endpoint below appends "-{{target}}" to this token, so the peers count the request under a
  // name that depends on the substitution.
  const std::string target_token = unique_token("target");
  // The platform is looked up before the versions are compared: a manifest for 0.1.0 or 0.0.1
  // without a matching key is an error and not "no update". A fixed target is the only key tried,
  // even when both default keys are present, and its error is PlatformNotFound instead of
  // PlatformsNotFound. The flat form ignores the target. When it lacks both url and signature, the
  // missing url is the one reported.
  const std::vector<Scenario> scenarios = {
      {"both keys: the longer one",
       {{p.respond(200, mapped("0.2.0", {"windows-x86_64", "windows-x86_64-nsis"}))}},
       update("0.2.0", nsis)},
      {"only the shorter key",
       {{p.respond(200, mapped("0.2.0", {"windows-x86_64", "linux-x86_64"}))}},
       update("0.2.0", plain)},
      {"neither key",
       {{p.respond(200, mapped("0.2.0", {"linux-x86_64", "windows-aarch64"}))}},
       failure(UpdaterErrorKind::PlatformsNotFound, fallbacks)},
      {"neither key, release not newer",
       {{p.respond(200, mapped("0.1.0", {"darwin-x86_64"}))}},
       failure(UpdaterErrorKind::PlatformsNotFound, fallbacks)},
      {"empty platforms",
       {{p.respond(200, mapped("0.0.1", {}))}},
       failure(UpdaterErrorKind::PlatformsNotFound, fallbacks)},
      {"fixed target found, and substituted into the address",
       {{p.respond(200, mapped("0.2.0", {"win-custom", "windows-x86_64"})) + "&token=" + target_token +
         "-{{target}}"},
        {.target = "win-custom"}},
       update("0.2.0", "https://dl.example/win-custom")},
      {"fixed target has no fallback",
       {{p.respond(200, mapped("0.2.0", {"windows-x86_64-nsis", "windows-x86_64"}))},
        {.target = "win-custom"}},
       failure(UpdaterErrorKind::PlatformNotFound,
               "the platform `win-custom` was not found in the response `platforms` object")},
      {"fixed target missing, release not newer",
       {{p.respond(200, mapped("0.1.0", {"windows-x86_64"}))}, {.target = "win-custom"}},
       failure(UpdaterErrorKind::PlatformNotFound,
               "the platform `win-custom` was not found in the response `platforms` object")},
      {"flat form serves every target",
       {{p.respond(200, flat("0.2.0"))}, {.target = "win-custom"}},
       update("0.2.0")},
      {"flat form without signature",
       {{p.respond(200, R"({"version":"0.2.0","url":"https://dl.example/k.exe"})")}},
       failure(UpdaterErrorKind::ManifestInvalid,
               "the `signature` field was not set on the updater response")},
      {"flat form without url and signature",
       {{p.respond(200, R"({"version":"0.2.0"})")}},
       failure(UpdaterErrorKind::ManifestInvalid, "the `url` field was not set on the updater response")},
  };
  for (const auto& s : scenarios) verify(s);
  // The count is 1 only if {{target}} had become win-custom before the request went out. An
  // unsubstituted address would have been counted under another token.
  EXPECT_EQ(peers().hits(target_token + "-win-custom"), 1);
}

TEST(Check, RequestsWhatTheOptionsSay) {
  const Peers& p = peers();
  // Defaults: our user agent and the JSON Accept header.
  auto outcome = check({.endpoints = {p.http_url("/echo")}});
  // Both levels have to hold before the double dereference below: the first star opens the result,
  // the second the optional inside it.
  ASSERT_TRUE(outcome && outcome->has_value());
  auto headers = echoed_headers(**outcome);
  // KELVO_PROJECT_VERSION has to be a string literal, since it is joined to the text before it at
  // compile time.
  EXPECT_NE(std::find(headers.begin(), headers.end(),
                      std::pair<std::string, std::string>{"User-Agent", "kelvo-updater/" KELVO_PROJECT_VERSION}),
            headers.end());
  EXPECT_NE(std::find(headers.begin(), headers.end(),
                      std::pair<std::string, std::string>{"Accept", "application/json"}),
            headers.end());

  // A repeated name sends only the last value; a given Accept replaces ours.
  outcome = check({.endpoints = {p.http_url("/echo")},
                   .options = {.headers = {{"X-Channel", "first"},
                                           {"Accept", "application/vnd.kelvo+json"},
                                           {"X-Channel", "second"}}}});
  ASSERT_TRUE(outcome && outcome->has_value());
  headers = echoed_headers(**outcome);
  // All values of each name are collected, rather than searching for the expected one, so a
  // leftover "first" or a second Accept beside the given one would fail the comparison.
  std::vector<std::string> channel;
  std::vector<std::string> accept;
  for (const auto& [name, value] : headers) {
    if (name == "X-Channel") channel.push_back(value);
    if (name == "Accept") accept.push_back(value);
  }
  EXPECT_EQ(channel, std::vector<std::string>{"second"});
  EXPECT_EQ(accept, std::vector<std::string>{"application/vnd.kelvo+json"});

  // Variables in the query (kept as braces) and in the path (percent-encoded by the URL parser).
  outcome = check({.endpoints = {p.http_url("/echo?v={{current_version}}&a={{arch}}")}});
  ASSERT_TRUE(outcome && outcome->has_value());
  // The version and architecture come from context_for. The echoed path includes the query exactly
  // as it was sent.
  EXPECT_EQ(echoed(**outcome).at("path"), "/echo?v=0.1.0&a=x86_64");

  outcome = check({.endpoints = {p.http_url("/echo/{{target}}/{{arch}}/{{bundle_type}}/"
                                            "{{current_version}}?v={{current_version}}&t={{target}}")},
                   .options = {.target = "win-custom"},
                   .current_version = "1.0.0+7"});
  ASSERT_TRUE(outcome && outcome->has_value()) << (outcome ? "no update" : outcome.error().message);
  // The plus sign of 1.0.0+7 arrives as %2B in the path and in the query alike. A bare plus in a
  // query is commonly decoded as a space, which would turn the version into "1.0.0 7". The fixed
  // target fills {{target}} in both places, and {{bundle_type}} is the context's bundle_kind.
  EXPECT_EQ(echoed(**outcome).at("path"), "/echo/win-custom/x86_64/nsis/1.0.0%2B7?v=1.0.0%2B7&t=win-custom");
}

TEST(Check, TimeLimitAppliesToEachRequest) {
  const Peers& p = peers();
  // The body is a valid newer release, so without a time limit this endpoint would give an update
  // after its four seconds. The failure below can therefore come only from the limit of 1500
  // milliseconds.
  const std::string slow =
      p.http_url("/respond?status=200&body=" + testing::query_encode(flat("0.2.0")) + "&delay=4");
  auto outcome = check({.endpoints = {slow}, .options = {.timeout = 1500}});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, UpdaterErrorKind::HttpClient);
  EXPECT_NE(outcome.error().message.find("timed out"), std::string::npos) << outcome.error().message;

  // The slow endpoint's failure sends the check on; the next request has its own 1.5 seconds.
  outcome = check({.endpoints = {slow, p.respond(200, flat("0.2.0"))}, .options = {.timeout = 1500}});
  // With one limit shared by the whole check, the first endpoint would have used it up and this
  // would fail too.
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(outcome->has_value());
}

TEST(Check, PendingUpdateCarriesEverything) {
  const Peers& p = peers();
  const std::string manifest = R"({
    "version": "v0.2.0",
    "notes": "Faster start-up.",
    "pub_date": "2025-01-31T12:00:00+02:00",
    "platforms": {"windows-x86_64-nsis": {"url": "https://dl.example/setup.exe", "signature": "c2lnbmF0dXJl"}},
    "extra": [1, 2]
  })";
  UpdaterSettings settings;
  settings.windows = WindowsSettings{.installer_args = {"/D=C:\\Kelvo"}, .install_mode = InstallMode::Quiet};
  settings.dangerous_accept_invalid_hostnames = true;
  // The 404 comes first, so the update has to be built from the answer of the second endpoint.
  const auto outcome = check({.endpoints = {p.respond(404, ""), p.respond(200, manifest)},
                              .options = {.headers = {{"X-Channel", "beta"}}, .timeout = 60000},
                              .settings = settings});
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(outcome->has_value());
  const PendingUpdate& u = **outcome;
  EXPECT_EQ(u.current_version, "0.1.0");
  // The leading v of the manifest is gone here, while raw_json below still holds the text as it
  // was sent.
  EXPECT_EQ(u.version, "0.2.0");
  ASSERT_TRUE(u.date);
  // The date keeps the offset it was written with. Converted to UTC it would read 10:00 instead of
  // 12:00.
  EXPECT_EQ(u.date->to_rfc3339().value(), "2025-01-31T12:00:00+02:00");
  EXPECT_EQ(u.body, "Faster start-up.");
  // Comparing the dumps also shows that `extra`, which none of the update's other fields carries,
  // is preserved.
  EXPECT_EQ(u.raw_json.dump(), nlohmann::ordered_json::parse(manifest).dump());  // members in their order
  EXPECT_EQ(u.download_url.href(), "https://dl.example/setup.exe");
  EXPECT_EQ(u.signature, "c2lnbmF0dXJl");
  // This is the system's name from the context, not the key windows-x86_64-nsis under which the
  // package was found.
  EXPECT_EQ(u.target, "windows");
  // The download adds an Accept of its own for a binary package, so the check's application/json
  // must not travel along as if the caller had asked for it.
  EXPECT_EQ(u.headers, (HeaderList{{"X-Channel", "beta"}})) << "without the Accept the check added";
  EXPECT_FALSE(u.proxy);
}

TEST(Check, ProxyOptionAndEnvironment) {
  const Peers& p = peers();
  // Names under .invalid are reserved and do not resolve, so an answer can only have come through
  // the proxy.
  auto outcome =
      check({.endpoints = {"http://updates.invalid/latest.json"}, .options = {.proxy = p.proxy_url()}});
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(outcome->has_value());
  // A request that reached the echo route directly may have no `via` member. value() then gives an
  // empty text and a readable failure, where at() would throw.
  EXPECT_EQ(echoed(**outcome).value("via", ""), "proxy");
  // A client sends a proxy the full address as the request target, so the echoed path is the whole
  // URL.
  EXPECT_EQ(echoed(**outcome).at("path"), "http://updates.invalid/latest.json");
  ASSERT_TRUE((*outcome)->proxy);
  // The option was parsed as a URL, and parsing gives an address without a path a single slash.
  EXPECT_EQ((*outcome)->proxy->href(), p.proxy_url() + "/");

  // The variable belongs to the whole process. It is emptied again right after the check and
  // before the first ASSERT, because an early return in between would leave the proxy set for the
  // tests that follow.
  platform::set_environment_variable("HTTP_PROXY", p.proxy_url());
  outcome = check({.endpoints = {"http://updates.invalid/latest.json"}});
  platform::set_environment_variable("HTTP_PROXY", "");
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(outcome->has_value());
  EXPECT_EQ(echoed(**outcome).value("via", ""), "proxy");
  EXPECT_FALSE((*outcome)->proxy) << "only a proxy option is carried";
}

TEST(Check, CertificateSwitchesOfTheSettings) {
  const Peers& p = peers();
  // The two switches are passed separately because they cover different things. Accepting any
  // certificate also lets a wrong host name through, while accepting any name leaves the chain of
  // trust in force, so the self-signed server is still refused with it.
  const auto with = [&](int port, bool any_cert, bool any_name) {
    UpdaterSettings settings;
    settings.dangerous_accept_invalid_certs = any_cert;
    settings.dangerous_accept_invalid_hostnames = any_name;
    return CheckInput{.endpoints = {Peers::https_url(port, "/echo")}, .settings = settings};
  };
  const std::string refused_self = "request to " + Peers::https_url(p.self_signed, "/echo") + " failed: ";
  const std::string refused_name = "request to " + Peers::https_url(p.wrong_host, "/echo") + " failed: ";
  verify({"self-signed refused", with(p.self_signed, false, false),
          failure(UpdaterErrorKind::HttpClient, refused_self, true)});
  verify({"self-signed refused without a name match", with(p.self_signed, false, true),
          failure(UpdaterErrorKind::HttpClient, refused_self, true)});
  verify({"self-signed accepted", with(p.self_signed, true, false), update("9.9.9")});
  verify({"wrong host refused", with(p.wrong_host, false, false),
          failure(UpdaterErrorKind::HttpClient, refused_name, true)});
  verify({"wrong host accepted", with(p.wrong_host, true, false), update("9.9.9")});
  // The checks above give the same result whether or not the test CA is installed, but the two
  // below need it. Failing here instead of skipping keeps a machine without the CA from passing
  // unnoticed, and the return leaves those two out.
  if (!p.ca_trusted) GTEST_FAIL() << "the test CA is not in the system trust store here";
  verify({"trusted", with(p.trusted, false, false), update("9.9.9")});
  verify({"wrong host accepted without the name match", with(p.wrong_host, false, true), update("9.9.9")});
}

// As the page's checks run: each on a background task of the shell's.
TEST(Check, SeveralRunAtOnce) {
  const Peers& p = peers();
  // Sized once and not resized afterwards, because the tasks hold references to its elements. Each
  // task writes only its own element, so no lock is needed.
  std::vector<std::optional<CheckOutcome>> outcomes(6);
  {
    // Lives in an inner block so that it is destroyed before the outcomes are read. An early
    // return from an ASSERT inside the block also ends the tasks while the outcomes still exist.
    shell::BackgroundTasks tasks;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      // Every check has its own version, 0.2.0 to 0.2.5, so state mixed up between checks running
      // at the same time would show as a wrong number. The 404 in front makes each of them move on
      // to a second endpoint.
      const CheckInput setup{
          .endpoints = {p.respond(404, ""), p.http_url("/echo?version=0.2." + std::to_string(i))}};
      auto prepared = prepare_check(setup.options, context_for(setup));
      ASSERT_TRUE(prepared);
      ASSERT_TRUE(tasks.spawn([check = std::move(*prepared), &outcome = outcomes[i]] { outcome = run_check(check); }));
    }
  }  // every task has ended here
  for (int i = 0; i < 6; ++i) {
    const auto& outcome = *outcomes[static_cast<std::size_t>(i)];
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ((*outcome)->version, "0.2." + std::to_string(i));
  }
}

// When the program ends during a check, the check ends at once: no further endpoint, no record of its own
// (the caller writes the one record of the failure).
TEST(Check, StopsAtOnceWhenTheProgramEnds) {
  const Peers& p = peers();
  std::mutex mutex;
  std::vector<std::string> errors;
  // The sink refers to the locals above, so it has to be removed before they go out of scope. The
  // lock is there because records can be written from other threads than this one.
  util::set_log_sink([&](util::LogLevel level, std::string_view, std::string_view text) {
    std::lock_guard lock(mutex);
    if (level == util::LogLevel::Error) errors.emplace_back(text);
  });
  const std::string first = unique_token("stopping-first");
  const std::string second = unique_token("stopping-second");
  const CheckInput setup{.endpoints = {p.respond(200, flat("0.2.0"), first), p.respond(200, flat("0.2.0"), second)}};
  auto prepared = prepare_check(setup.options, context_for(setup));
  ASSERT_TRUE(prepared);
  // Set on the prepared check, between preparing and running. It answers true from the first time
  // it is asked, so the run has to consult it before its first request.
  prepared->cancelled = [] { return true; };
  const auto outcome = run_check(*prepared);
  // Removed before the first ASSERT, since an early return would leave a sink pointing at
  // destroyed locals.
  util::set_log_sink({});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, UpdaterErrorKind::HttpClient);
  EXPECT_EQ(outcome.error().message, "the check was stopped because the program is ending");
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Stopped before the first endpoint was asked, so no later one was either.
  EXPECT_EQ(p.hits(first), 0);
  EXPECT_EQ(p.hits(second), 0);
}

TEST(Check, DiagnosticRecordsMarkTheDecisions) {
  const Peers& p = peers();
  std::mutex mutex;
  std::vector<std::pair<util::LogLevel, std::string>> records;
  // Takes records of every level, because the order between debug and error records is part of
  // what is compared.
  util::set_log_sink([&](util::LogLevel level, std::string_view, std::string_view text) {
    std::lock_guard lock(mutex);
    records.emplace_back(level, std::string(text));
  });
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(p.closed) + "/l.json";
  const std::string not_found = p.respond(404, "");
  const std::string bad = p.respond(200, R"({"notes":"x"})");
  // The text is written by hand to fix two things. The version stands before the platforms, an
  // order that sorted members would reverse in the logged response. Only the shorter key is
  // present, so both lookups leave a record.
  const std::string good = p.respond(
      200,
      R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://dl.example/p","signature":"s"}}})");
  // The three checks run one after another, so their records follow each other in the list without
  // mixing.
  const auto outcome = check({.endpoints = {unreachable, not_found, bad, good}});
  const auto no_content = check({.endpoints = {p.respond(204, "")}});
  const auto proxied =
      check({.endpoints = {"http://updates.invalid/l.json"}, .options = {.proxy = p.proxy_url()}});
  util::set_log_sink({});
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(no_content);
  ASSERT_TRUE(proxied);

  using L = util::LogLevel;
  // Each text is only the beginning of its record, which leaves out transport detail and long
  // bodies. Calling p.respond(204, "") again must give the same address as the call above, so
  // without a token its result may depend on nothing but its arguments.
  const std::vector<std::pair<L, std::string>> expected = {
      {L::Debug, "checking for updates " + unreachable},
      {L::Error, "failed to check for updates: request to " + unreachable + " failed: "},
      {L::Debug, "checking for updates " + not_found},
      {L::Error, "update endpoint did not respond with a successful status code"},
      {L::Debug, "checking for updates " + bad},
      {L::Debug, "update response: {\"notes\":\"x\"}"},
      {L::Error, "failed to deserialize update response: missing field `version`"},
      {L::Debug, "checking for updates " + good},
      // Written in document order.
      {L::Debug, "update response: {\"version\":\"0.2.0\",\"platforms\":{\"windows-x86_64\":{\"url\":"},
      {L::Debug, "parsed release response version 0.2.0, platforms { windows-x86_64: https://dl.example/p }"},
      {L::Debug, "Searching for updater target 'windows-x86_64-nsis' in release data"},
      {L::Debug, "Searching for updater target 'windows-x86_64' in release data"},
      {L::Debug, "checking for updates " + p.respond(204, "")},
      {L::Debug, "update endpoint returned 204 No Content"},
      {L::Debug, "checking for updates http://updates.invalid/l.json"},
      {L::Debug, "using proxy " + p.proxy_url() + "/"},
  };
  // Keeps the indexing below within bounds. Further records after the last expected one are
  // allowed, but an extra one earlier shifts those after it and fails the comparison.
  ASSERT_GE(records.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(records[i].first, expected[i].first) << records[i].second;
    EXPECT_TRUE(records[i].second.starts_with(expected[i].second))
        << "record " << i << ": " << records[i].second << "\nexpected to begin: " << expected[i].second;
  }
}

}  // namespace
}  // namespace kelvo::updater
