// Reading the updater settings block: every member, both spellings, and every reason a block is refused.
#include "updater/updater_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup.hpp"
#include "fake_event_loop.hpp"
#include "shell/application.hpp"
#include "updater_extension.hpp"

namespace kelvo::updater {
namespace {

using nlohmann::json;

constexpr const char* insecure_text =
    "The configured updater endpoint must use a secure protocol like `https`.";

struct RefusedBlock {
  const char* name;
  const char* block;
  UpdaterErrorKind kind;
  std::string message;
};

TEST(UpdaterSettings, RefusedBlocksGiveTheirReason) {
  const std::vector<RefusedBlock> cases = {
      {"plain endpoint without the switch", R"({"pubkey":"k","endpoints":["http://u.example/latest.json"]})",
       UpdaterErrorKind::InsecureEndpoint, insecure_text},
      {"only the second endpoint is plain",
       R"({"pubkey":"k","endpoints":["https://a.example/l.json","http://b.example/l.json"]})",
       UpdaterErrorKind::InsecureEndpoint, insecure_text},
      {"switch set to false",
       R"({"pubkey":"k","dangerousInsecureTransportProtocol":false,"endpoints":["http://a/"]})",
       UpdaterErrorKind::InsecureEndpoint, insecure_text},
      {"missing public key", R"({"endpoints":["https://a.example/"]})", UpdaterErrorKind::Settings,
       "missing field `pubkey`"},
      {"empty block", R"({})", UpdaterErrorKind::Settings, "missing field `pubkey`"},
      {"install mode with a capital P", R"({"pubkey":"k","windows":{"installMode":"Passive"}})",
       UpdaterErrorKind::Settings,
       "unknown variant `Passive`, expected one of `basicUi`, `quiet`, `passive`"},
      {"install mode not a text", R"({"pubkey":"k","windows":{"install-mode":1}})",
       UpdaterErrorKind::Settings, "invalid type: integer `1`, expected a string"},
      {"both install-mode spellings, same value",
       R"({"pubkey":"k","windows":{"installMode":"passive","install-mode":"passive"}})",
       UpdaterErrorKind::Settings, "duplicate field `installMode`"},
      {"both installer-args spellings",
       R"({"pubkey":"k","windows":{"installerArgs":[],"installer-args":[]}})", UpdaterErrorKind::Settings,
       "duplicate field `installerArgs`"},
      {"both insecure-switch spellings",
       R"({"pubkey":"k","dangerousInsecureTransportProtocol":true,"dangerous-insecure-transport-protocol":true})",
       UpdaterErrorKind::Settings, "duplicate field `dangerousInsecureTransportProtocol`"},
      {"both certificate-switch spellings",
       R"({"pubkey":"k","dangerousAcceptInvalidCerts":true,"dangerous-accept-invalid-certs":false})",
       UpdaterErrorKind::Settings, "duplicate field `dangerousAcceptInvalidCerts`"},
      {"both host-name-switch spellings",
       R"({"pubkey":"k","dangerousAcceptInvalidHostnames":true,"dangerous-accept-invalid-hostnames":true})",
       UpdaterErrorKind::Settings, "duplicate field `dangerousAcceptInvalidHostnames`"},
      {"relative endpoint", R"({"pubkey":"k","endpoints":["latest.json"]})", UpdaterErrorKind::Settings,
       "relative URL without a base: \"latest.json\""},
      {"endpoint with a bad port", R"({"pubkey":"k","endpoints":["https://a.example:99999/"]})",
       UpdaterErrorKind::Settings, "invalid port number: \"https://a.example:99999/\""},
      {"endpoint parse failure comes before the https rule",
       R"({"pubkey":"k","endpoints":["http://a.example/","nope"]})", UpdaterErrorKind::Settings,
       "relative URL without a base: \"nope\""},
      {"switch given as text", R"({"pubkey":"k","dangerousAcceptInvalidCerts":"yes"})",
       UpdaterErrorKind::Settings, "invalid type: string \"yes\", expected a boolean"},
      {"endpoints not a list", R"({"pubkey":"k","endpoints":"https://a.example/"})",
       UpdaterErrorKind::Settings, "invalid type: string \"https://a.example/\", expected a sequence"},
      {"endpoint not a text", R"({"pubkey":"k","endpoints":[5]})", UpdaterErrorKind::Settings,
       "invalid type: integer `5`, expected a string"},
      {"public key not a text", R"({"pubkey":true})", UpdaterErrorKind::Settings,
       "invalid type: boolean `true`, expected a string"},
      {"public key null", R"({"pubkey":null})", UpdaterErrorKind::Settings,
       "invalid type: null, expected a string"},
      {"windows section a list", R"({"pubkey":"k","windows":[]})", UpdaterErrorKind::Settings,
       "invalid type: sequence, expected a map"},
      {"installer argument not a text", R"({"pubkey":"k","windows":{"installerArgs":["/S",1.5]}})",
       UpdaterErrorKind::Settings, "invalid type: floating point `1.5`, expected a string"},
      {"block not an object", R"(["pubkey"])", UpdaterErrorKind::Settings,
       "invalid type: sequence, expected a map"},
      {"no block at all", R"(null)", UpdaterErrorKind::Settings, "invalid type: null, expected a map"},
  };
  for (const auto& c : cases) {
    const auto loaded = load_updater_settings(json::parse(c.block));
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error().kind, c.kind) << c.name;
    EXPECT_EQ(loaded.error().message, c.message) << c.name;
  }
}

TEST(UpdaterSettings, ReadsEveryMemberUnderEitherSpelling) {
  const char* camel = R"({
    "dangerousInsecureTransportProtocol": true,
    "dangerousAcceptInvalidCerts": true,
    "dangerousAcceptInvalidHostnames": true,
    "endpoints": ["http://127.0.0.1:8080/{{target}}/latest.json", "HTTPS://Updates.Example.COM/l.json?v={{current_version}}"],
    "pubkey": "a-public-key",
    "windows": {"installerArgs": ["/D=C:\\Kelvo", "--x"], "installMode": "quiet"}
  })";
  const char* hyphenated = R"({
    "dangerous-insecure-transport-protocol": true,
    "dangerous-accept-invalid-certs": true,
    "dangerous-accept-invalid-hostnames": true,
    "endpoints": ["http://127.0.0.1:8080/{{target}}/latest.json", "HTTPS://Updates.Example.COM/l.json?v={{current_version}}"],
    "pubkey": "a-public-key",
    "windows": {"installer-args": ["/D=C:\\Kelvo", "--x"], "install-mode": "quiet"}
  })";
  for (const char* block : {camel, hyphenated}) {
    const auto loaded = load_updater_settings(json::parse(block));
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_TRUE(loaded->dangerous_insecure_transport_protocol);
    EXPECT_TRUE(loaded->dangerous_accept_invalid_certs);
    EXPECT_TRUE(loaded->dangerous_accept_invalid_hostnames);
    ASSERT_EQ(loaded->endpoints.size(), 2u);
    // Parsed and kept in order: braces encoded in the path, kept in the query; scheme and host lower-cased.
    EXPECT_EQ(loaded->endpoints[0].href(), "http://127.0.0.1:8080/%7B%7Btarget%7D%7D/latest.json");
    EXPECT_EQ(loaded->endpoints[1].href(), "https://updates.example.com/l.json?v={{current_version}}");
    EXPECT_EQ(loaded->pubkey, "a-public-key");
    ASSERT_TRUE(loaded->windows);
    EXPECT_EQ(loaded->windows->installer_args, (std::vector<std::string>{"/D=C:\\Kelvo", "--x"}));
    EXPECT_EQ(loaded->install_mode(), InstallMode::Quiet);
  }
}

TEST(UpdaterSettings, DefaultsAndIgnoredMembers) {
  struct Case {
    const char* block;
    bool has_windows;
    InstallMode mode;
    std::size_t endpoints;
  };
  const Case cases[] = {
      {R"({"pubkey":"k"})", false, InstallMode::Passive, 0},
      {R"({"pubkey":"k","windows":null})", false, InstallMode::Passive, 0},
      {R"({"pubkey":"k","windows":{"installerArgs":["/S"]}})", true, InstallMode::Passive, 0},
      {R"({"pubkey":"k","windows":{"installMode":"basicUi"}})", true, InstallMode::BasicUi, 0},
      {R"({"pubkey":"k","windows":{"installMode":"passive"}})", true, InstallMode::Passive, 0},
      {R"({"pubkey":"k","endpoints":[]})", false, InstallMode::Passive, 0},
      // Unknown members, at the top and in the Windows section, whatever their type.
      {R"({"pubkey":"k","endpoints":["https://a/"],"extra":[1,{}],"Pubkey":5,"windows":{"silent":true,"installmode":"x"}})",
       true, InstallMode::Passive, 1},
      // Plain HTTP passes with the switch under either spelling.
      {R"({"pubkey":"k","dangerous-insecure-transport-protocol":true,"endpoints":["http://a/","https://b/"]})",
       false, InstallMode::Passive, 2},
  };
  for (const auto& c : cases) {
    const auto loaded = load_updater_settings(json::parse(c.block));
    ASSERT_TRUE(loaded) << c.block << ": " << loaded.error().message;
    EXPECT_EQ(loaded->windows.has_value(), c.has_windows) << c.block;
    EXPECT_EQ(loaded->install_mode(), c.mode) << c.block;
    EXPECT_EQ(loaded->endpoints.size(), c.endpoints) << c.block;
    EXPECT_FALSE(loaded->dangerous_accept_invalid_certs) << c.block;
    EXPECT_FALSE(loaded->dangerous_accept_invalid_hostnames) << c.block;
  }
}

TEST(UpdaterSettings, ShippedBlockLoads) {
  auto config = config::make_app_config({});
  ASSERT_TRUE(config) << config.error().message;
  const auto loaded = load_updater_settings(config->plugins.at("updater"));
  ASSERT_TRUE(loaded) << loaded.error().message;
  ASSERT_EQ(loaded->endpoints.size(), 2u);
  for (const auto& endpoint : loaded->endpoints) {
    EXPECT_TRUE(endpoint.is_https()) << endpoint.href();
    EXPECT_EQ(endpoint.href().find("{{"), std::string::npos);
    EXPECT_EQ(endpoint.href().find("%7B%7B"), std::string::npos);
  }
  EXPECT_EQ(loaded->endpoints[0].expand({})->pathname(), "/api/desktop/updates/latest.json");
  EXPECT_TRUE(loaded->endpoints[1].expand({})->pathname().ends_with("/releases/latest/download/latest.json"));
  EXPECT_EQ(loaded->pubkey.size(), 152u);
  ASSERT_TRUE(loaded->windows);
  EXPECT_TRUE(loaded->windows->installer_args.empty());
  EXPECT_EQ(loaded->install_mode(), InstallMode::Passive);
  EXPECT_FALSE(loaded->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(loaded->dangerous_accept_invalid_certs);
  EXPECT_FALSE(loaded->dangerous_accept_invalid_hostnames);
}

TEST(UpdaterSettings, ExtensionKeepsTheSettingsInItsContext) {
  auto context = make_application_context({});
  ASSERT_TRUE(context) << context.error().message;
  shell::App app(std::move(*context), shell::ExtensionList{}, std::make_unique<testing::FakeEventLoop>());
  UpdaterExtension extension;
  ASSERT_TRUE(extension.initialize(app, json::parse(R"({"pubkey":"k","endpoints":["https://a.example/"]})")));
  const auto& kept = extension.context();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->settings.pubkey, "k");
  ASSERT_EQ(kept->settings.endpoints.size(), 1u);
  EXPECT_EQ(kept->app_name, "Kelvo");

  const auto refused =
      extension.initialize(app, json::parse(R"({"pubkey":"k","endpoints":["http://a.example/"]})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, insecure_text);
}

}  // namespace
}  // namespace kelvo::updater
