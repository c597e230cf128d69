// Preparing a check: option validation and everything decided before the first request.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "updater/check.hpp"

namespace kelvo::updater {
namespace {

UpdateContext context_for(std::vector<std::string> endpoints) {
  UpdaterSettings settings;
  settings.pubkey = "k";
  settings.windows = WindowsSettings{.installer_args = {"/D=x"}, .install_mode = InstallMode::Quiet};
  for (const auto& text : endpoints) settings.endpoints.push_back(EndpointTemplate::parse(text).value());
  return UpdateContext{
      .settings = std::move(settings),
      .current_version = util::Version::parse("0.1.0").value(),
      .app_name = "Kelvo",
      .os_name = "windows",
      .arch = "x86_64",
      .bundle_kind = "nsis",
      .executable_path =
          [] { return Result<std::filesystem::path>(std::filesystem::path("/opt/kelvo/kelvo.exe")); },
      .own_arguments =
          [] {
            return std::vector<std::string>{"--flag", "two words"};
          },
  };
}

std::shared_ptr<const UpdateContext> shared(UpdateContext context) {
  return std::make_shared<const UpdateContext>(std::move(context));
}

UpdaterResult<PreparedCheck> prepare(const CheckOptions& options) {
  return prepare_check(options, shared(context_for({"https://a.example/latest.json"})));
}

// One refused set of options with the exact kind and message expected. The name is printed with a
// failure, because the rows share the same assertions.
struct RefusedOptions {
  const char* name;
  CheckOptions options;
  UpdaterErrorKind kind;
  std::string message;
};

// Two rows carry two faults each and so fix the order of the checks. In "first bad pair decides"
// the carriage return in the first pair's value is reported, although the second pair has a bad
// name, so a pair is checked whole before the next one. In "headers before proxy" the empty name
// is reported and the unusable proxy is not.
TEST(PrepareCheck, RefusedOptions) {
  // The NUL row passes a length of 3 because a string built from the bare literal would end at the
  // NUL and hold only "a", a value with nothing to refuse. Port 99999 is above 65535, the highest
  // a port can be.
  const std::vector<RefusedOptions> cases = {
      {"empty header name",
       {.headers = {{"", "v"}}},
       UpdaterErrorKind::HeaderName,
       "invalid HTTP header name"},
      {"blank in name",
       {.headers = {{"X Channel", "v"}}},
       UpdaterErrorKind::HeaderName,
       "invalid HTTP header name"},
      {"colon in name",
       {.headers = {{"X:Y", "v"}}},
       UpdaterErrorKind::HeaderName,
       "invalid HTTP header name"},
      {"non-ASCII name",
       {.headers = {{"X-\xc3\xa9", "v"}}},
       UpdaterErrorKind::HeaderName,
       "invalid HTTP header name"},
      {"line feed in value",
       {.headers = {{"X-A", "a\nb"}}},
       UpdaterErrorKind::HeaderValue,
       "failed to parse header value"},
      {"DEL in value",
       {.headers = {{"X-A", "a\x7f"}}},
       UpdaterErrorKind::HeaderValue,
       "failed to parse header value"},
      {"NUL in value",
       {.headers = {{"X-A", std::string("a\0b", 3)}}},
       UpdaterErrorKind::HeaderValue,
       "failed to parse header value"},
      {"first bad pair decides",
       {.headers = {{"X-A", "a\rb"}, {"bad name", "v"}}},
       UpdaterErrorKind::HeaderValue,
       "failed to parse header value"},
      {"relative proxy", {.proxy = "proxy.example"}, UpdaterErrorKind::BadUrl, "relative URL without a base"},
      {"proxy with bad port", {.proxy = "http://p:99999"}, UpdaterErrorKind::BadUrl, "invalid port number"},
      {"headers before proxy",
       {.headers = {{"", ""}}, .proxy = "nope"},
       UpdaterErrorKind::HeaderName,
       "invalid HTTP header name"},
  };
  for (const auto& c : cases) {
    const auto prepared = prepare(c.options);
    // A row that is wrongly accepted ends the whole test here, since error() may be read only from
    // a failed result. The two checks after it let the remaining rows run.
    ASSERT_FALSE(prepared) << c.name;
    EXPECT_EQ(prepared.error().kind, c.kind) << c.name;
    EXPECT_EQ(prepared.error().message, c.message) << c.name;
  }
}

TEST(PrepareCheck, ContextFailures) {
  auto no_endpoints = context_for({});
  auto prepared = prepare_check({.proxy = "http://proxy.example:3128"}, shared(no_endpoints));
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().kind, UpdaterErrorKind::NoEndpoints);
  EXPECT_EQ(prepared.error().message, "Updater does not have any endpoints set.");

  auto unknown_arch = context_for({"https://a/"});
  unknown_arch.arch.clear();
  prepared = prepare_check({}, shared(unknown_arch));
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().kind, UpdaterErrorKind::UnsupportedArchitecture);
  EXPECT_EQ(prepared.error().message,
            "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or `aarch64`.");

  auto unknown_system = context_for({"https://a/"});
  unknown_system.os_name.clear();
  prepared = prepare_check({}, shared(unknown_system));
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().kind, UpdaterErrorKind::UnsupportedSystem);
  EXPECT_EQ(prepared.error().message, "Unsupported OS, expected one of `linux`, `darwin` or `windows`.");

  auto no_path = context_for({"https://a/"});
  no_path.executable_path = [] {
    return Result<std::filesystem::path>(fail("No such file or directory (os error 2)"));
  };
  prepared = prepare_check({}, shared(no_path));
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().kind, UpdaterErrorKind::FileSystem);
  EXPECT_EQ(prepared.error().message, "No such file or directory (os error 2)");

  for (const char* root : {"/", ""}) {
    auto at_root = context_for({"https://a/"});
    at_root.executable_path = [root] { return Result<std::filesystem::path>(std::filesystem::path(root)); };
    prepared = prepare_check({}, shared(at_root));
    ASSERT_FALSE(prepared) << root;
    EXPECT_EQ(prepared.error().kind, UpdaterErrorKind::NoInstallFolder) << root;
    EXPECT_EQ(prepared.error().message, "Failed to determine updater package extract path.") << root;
  }
}

TEST(PrepareCheck, KeepsTheOptionsForTheRun) {
  const auto prepared = prepare({
      .headers = {{"X-Channel", "beta"},
                  {"Accept", "text/plain"},
                  {"x-channel", "stable\tx"},
                  {"X-Empty", ""},
                  {"X-Bytes", "caf\xc3\xa9"}},
      .timeout = 1500,
      .proxy = "http://Proxy.Example:3128",
      .target = "win-custom",
      .allow_downgrades = true,
  });
  ASSERT_TRUE(prepared) << prepared.error().message;
  // The last pair of a name wins, in the place of the first.
  EXPECT_EQ(prepared->headers, (HeaderList{{"x-channel", "stable\tx"},
                                           {"Accept", "text/plain"},
                                           {"X-Empty", ""},
                                           {"X-Bytes", "caf\xc3\xa9"}}));
  EXPECT_EQ(prepared->timeout, std::chrono::milliseconds(1500));
  ASSERT_TRUE(prepared->proxy);
  EXPECT_EQ(prepared->proxy->href(), "http://proxy.example:3128/");
  EXPECT_EQ(prepared->target, "win-custom");
  EXPECT_TRUE(prepared->allow_downgrades);
  EXPECT_EQ(prepared->extract_path, std::filesystem::path("/opt/kelvo"));
  EXPECT_EQ(prepared->context->settings.endpoints.size(), 1u) << "the updater's context, not a copy";

  const auto plain = prepare({.allow_downgrades = false});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->allow_downgrades);
  EXPECT_FALSE(plain->timeout);
  EXPECT_FALSE(plain->proxy);
  EXPECT_FALSE(plain->target);

  const auto huge = prepare({.timeout = UINT64_MAX});
  ASSERT_TRUE(huge);
  EXPECT_GT(huge->timeout->count(), 0);
}

// Failures of the run that come before any request is sent.
TEST(RunCheck, EndsAtOnceWhenNoRequestCanBeMade) {
  // "proxy.example:3128" is an absolute URL (scheme "proxy.example") naming no host.
  for (const char* proxy : {"ftp://proxy.example/", "proxy.example:3128"}) {
    auto unusable_proxy = prepare_check(
        {.proxy = proxy}, shared(context_for({"https://a.example/l.json", "https://b.example/l.json"})));
    ASSERT_TRUE(unusable_proxy) << proxy;
    const auto outcome = run_check(*unusable_proxy);
    ASSERT_FALSE(outcome) << proxy;
    EXPECT_EQ(outcome.error().kind, UpdaterErrorKind::HttpClient) << proxy;
    EXPECT_NE(outcome.error().message.find(unusable_proxy->proxy->href()), std::string::npos)
        << outcome.error().message;
  }

  // The substituted address is parsed again: a target that breaks the host ends the check.
  auto bad_address = prepare_check({.target = "a:b"}, shared(context_for({"https://{{target}}.example/l.json"})));
  ASSERT_TRUE(bad_address) << bad_address.error().message;
  auto outcome = run_check(*bad_address);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, UpdaterErrorKind::BadUrl);
  EXPECT_EQ(outcome.error().message, "invalid port number");
}

TEST(UpdateContext, ComesFromTheBuild) {
  const auto package = config::make_package_info(config::build_overrides());
  ASSERT_TRUE(package) << package.error().message;
  const auto context = make_update_context(UpdaterSettings{}, *package);
  EXPECT_EQ(context.current_version.to_string(), KELVO_PROJECT_VERSION);
  EXPECT_EQ(context.app_name, "Kelvo");
#ifdef _WIN32
  EXPECT_EQ(context.os_name, "windows");
#else
  EXPECT_EQ(context.os_name, "linux");
#endif
  EXPECT_EQ(context.arch, "x86_64");
  EXPECT_EQ(context.bundle_kind, "nsis");
  const auto executable = context.executable_path();
  ASSERT_TRUE(executable) << executable.error().message;
  EXPECT_TRUE(executable->is_absolute());
}

}  // namespace
}  // namespace kelvo::updater
