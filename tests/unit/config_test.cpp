// The compiled-in configuration: the values that reach the page, the window and the updater.
#include <gtest/gtest.h>

#include <algorithm>

#include "startup.hpp"
#include "util/base64.hpp"

namespace kelvo {
namespace {

// Builds the context with no overrides, afresh for each test. It uses EXPECT because a gtest
// ASSERT returns without a value and so cannot stand in a function that returns one.
shell::ApplicationContext shipped_context() {
  auto context = make_application_context({});
  EXPECT_TRUE(context) << context.error().message;
  return std::move(*context);
}

// Name and version are held both in the configuration and in the package information, and the two
// must agree. The version is compared with the build's macro, so a new version needs no edit here.
TEST(Config, IdentityAndPackageInformation) {
  const auto context = shipped_context();
  EXPECT_EQ(context.config.product_name, "Kelvo");
  EXPECT_EQ(context.config.version, KELVO_PROJECT_VERSION);
  EXPECT_EQ(context.config.identifier, "com.velmarks.cms");
  EXPECT_EQ(context.package_info.name, "Kelvo");
  EXPECT_EQ(context.package_info.version.to_string(), KELVO_PROJECT_VERSION);
  EXPECT_EQ(context.package_info.authors, "Kelvo Team");
  EXPECT_EQ(context.package_info.description, "Kelvo desktop — remote control for your screen network.");
}

TEST(Config, OneMainWindow) {
  const auto context = shipped_context();
  // The count is asserted first because front() on an empty list is undefined.
  ASSERT_EQ(context.config.windows.size(), 1u);
  const auto& window = context.config.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.create);
  // The address is a variant, and std::get throws if it holds another alternative, so the kind is
  // asserted before the path is read.
  ASSERT_TRUE(std::holds_alternative<config::AppPage>(window.url));
  EXPECT_EQ(std::get<config::AppPage>(window.url).path, "index.html");
  EXPECT_EQ(window.title, "Kelvo");
  EXPECT_EQ(window.width, 1440);
  EXPECT_EQ(window.height, 900);
  // With no x and no centring, the configuration leaves the horizontal position open.
  EXPECT_FALSE(window.x.has_value());
  EXPECT_FALSE(window.center);
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
  EXPECT_TRUE(window.decorations && window.visible && window.focus && window.shadow);
  EXPECT_FALSE(window.incognito || window.use_https_scheme || window.transparent || window.fullscreen);
  EXPECT_FALSE(window.additional_browser_args || window.proxy_url || window.data_directory || window.user_agent);
  EXPECT_FALSE(window.zoom_hotkeys_enabled);
  EXPECT_EQ(window.title_bar_style, config::TitleBarStyle::Overlay);
  EXPECT_TRUE(window.hidden_title);
}

// The shell takes drops from elsewhere unless a build turns the window's dragDropEnabled off.
TEST(Config, DragDropEnabledIsOnUnlessTheBuildTurnsItOff) {
  EXPECT_TRUE(shipped_context().config.windows.front().drag_drop_enabled);
  EXPECT_TRUE(config::WindowConfig{}.drag_drop_enabled);
  const auto off = config::make_app_config({.drag_drop_off = true});
  ASSERT_TRUE(off) << off.error().message;
  EXPECT_FALSE(off->windows.front().drag_drop_enabled);
}

TEST(Config, BuildSecurityAndBundle) {
  const auto context = shipped_context();
  ASSERT_TRUE(context.config.build.dev_url);
  EXPECT_EQ(context.config.build.dev_url->href(), "http://localhost:5173/");
  EXPECT_FALSE(context.config.security.content_security_policy);
  EXPECT_FALSE(context.config.security.freeze_prototype);
  // The context carries a development address and no asset files.
  EXPECT_TRUE(context.assets.files.empty());
  EXPECT_EQ(context.config.bundle.icon,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
  ASSERT_TRUE(std::holds_alternative<config::DownloadBootstrapper>(context.config.bundle.webview_install_mode));
  EXPECT_TRUE(std::get<config::DownloadBootstrapper>(context.config.bundle.webview_install_mode).silent);
}

TEST(Config, ExtensionSettingsBlocks) {
  const auto context = shipped_context();
  const auto& plugins = context.config.plugins;
  // The exact count makes an added block fail here, even if the checks below still pass. The
  // process extension has commands but no settings block.
  EXPECT_EQ(plugins.size(), 2u);
  EXPECT_FALSE(plugins.contains("process"));
  EXPECT_EQ(plugins.at("macos-fps"), (nlohmann::json{{"enabled", true}}));

  const auto& updater = plugins.at("updater");
  // The block is const, and reading a missing key of a const JSON object with [] is undefined,
  // whereas at() throws. The keys read here must therefore exist.
  ASSERT_EQ(updater["endpoints"].size(), 2u);
  EXPECT_EQ(updater["endpoints"][0], "https://updates.velmarks.com/api/desktop/updates/latest.json");
  // Only the two ends of the second address are fixed, and what lies between may change.
  const std::string second = updater["endpoints"][1];
  EXPECT_TRUE(second.starts_with("https://")) << second;
  EXPECT_TRUE(second.ends_with("/releases/latest/download/latest.json")) << second;
  EXPECT_EQ(updater["windows"], (nlohmann::json{{"installMode", "passive"}}));

  const std::string pubkey = updater["pubkey"];
  // 152 characters are 38 groups of four, as base64 requires. This checks the form only: a blank
  // or line break fails, but a different key of the same length passes. The cast is needed because
  // isalnum is undefined for negative char values.
  EXPECT_EQ(pubkey.size(), 152u);
  EXPECT_TRUE(std::ranges::all_of(pubkey, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '='; }));
}

TEST(Config, DefaultWindowIconIsOpaque32By32Rgba) {
  const auto icon = config::default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 × 32 pixels at 4 bytes each make 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Alpha is the fourth byte of a pixel, so the walk starts at 3 and visits 3, 7, 11 and so on up
  // to 4095.
  for (std::size_t alpha = 3; alpha < icon.rgba.size(); alpha += 4) ASSERT_EQ(icon.rgba[alpha], 255) << alpha;
  // A picture, not a flat fill.
  EXPECT_FALSE(std::ranges::all_of(icon.rgba, [&](std::uint8_t b) { return b == icon.rgba[0]; }));
}

TEST(Config, BuildOverridesReplaceTheDevelopmentAddressAndUpdaterBlock) {
  auto context = make_application_context(
      {.dev_url = "http://127.0.0.1:41234/", .updater_block = R"({"pubkey":"x","endpoints":[]})"});
  ASSERT_TRUE(context) << context.error().message;
  EXPECT_EQ(context->config.build.dev_url->href(), "http://127.0.0.1:41234/");
  // The override replaces the block whole and is not merged into it: the "windows" entry of the
  // shipped block is gone.
  EXPECT_EQ(context->config.plugins.at("updater"), (nlohmann::json{{"pubkey", "x"}, {"endpoints", nlohmann::json::array()}}));

  // One bad override refuses the whole context. There is no falling back to the shipped value.
  EXPECT_FALSE(make_application_context({.dev_url = "not a url", .updater_block = {}}));
  EXPECT_FALSE(make_application_context({.dev_url = {}, .updater_block = "{broken"}));
}

// A test build of another version, and a build that trusts the maker's own key file.
TEST(Config, BuildOverridesSetTheVersionAndTheUpdateKey) {
  // A single override must reach both places that hold the version.
  auto context = make_application_context({.version = "0.2.0"});
  ASSERT_TRUE(context) << context.error().message;
  EXPECT_EQ(context->config.version, "0.2.0");
  EXPECT_EQ(context->package_info.version.to_string(), "0.2.0");
  EXPECT_FALSE(make_application_context({.version = "two"}));

  const std::string key_file = "untrusted comment: minisign public key 0123456789ABCDEF\nRWQ=\n";
  context = make_application_context({.update_pubkey_file = key_file});
  ASSERT_TRUE(context) << context.error().message;
  const auto& updater = context->config.plugins.at("updater");
  // The key file is encoded as a whole, with its comment line and line breaks.
  EXPECT_EQ(updater["pubkey"], util::base64_encode(key_file));
  // Unlike a replaced updater block, a replaced key leaves the endpoints as shipped.
  EXPECT_EQ(updater["endpoints"][0], "https://updates.velmarks.com/api/desktop/updates/latest.json");
}

}  // namespace
}  // namespace kelvo
