#include "config.hpp"

#include "app_identifier.hpp"
#include "util/base64.hpp"


namespace kelvo::config {
namespace {

constexpr std::string_view dev_url_text = "http://localhost:5173/";

// The maker's update endpoints, public key (Base64 of the minisign public-key file) and install mode.
constexpr std::string_view updater_block_text = R"json({
  "endpoints": [
    "https://updates.velmarks.com/api/desktop/updates/latest.json",
    "https://github.com/velmarks/kelvo-desktop/releases/latest/download/latest.json"
  ],
  "pubkey": "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzdEMUNENkVGOUIyMzE2MwpSV1JqTWJMNWJzM1JkNmR4ZmVFSFFYZ1lkNjdnbFpBZlAvME1iYUFBSzZEWHZqVmdxS1p3K3gvZAo=",
  "windows": {"installMode": "passive"}
})json";

WindowConfig main_window(const BuildOverrides& overrides) {
  return WindowConfig{
      .label = "main",
      .create = true,
      .url = AppPage{"index.html"},
      .user_agent = std::nullopt,
      .drag_drop_enabled = !overrides.drag_drop_off,
      .center = false,
      .x = std::nullopt,
      .y = std::nullopt,
      .width = 1440,
      .height = 900,
      .min_width = std::nullopt,
      .min_height = std::nullopt,
      .max_width = std::nullopt,
      .max_height = std::nullopt,
      .prevent_overflow = std::nullopt,
      .resizable = true,
      .maximizable = true,
      .minimizable = true,
      .closable = true,
      .title = "Kelvo",
      .fullscreen = false,
      .focus = true,
      .focusable = true,
      .transparent = false,
      .maximized = false,
      .visible = true,
      .decorations = true,
      .always_on_bottom = false,
      .always_on_top = false,
      .visible_on_all_workspaces = false,
      .content_protected = false,
      .skip_taskbar = false,
      .window_classname = std::nullopt,
      .theme = std::nullopt,
      .title_bar_style = TitleBarStyle::Overlay,
      .traffic_light_position = LogicalPosition{12, 14},
      .hidden_title = true,
      .accept_first_mouse = false,
      .tabbing_identifier = std::nullopt,
      .additional_browser_args = std::nullopt,
      .shadow = true,
      .window_effects = std::nullopt,
      .incognito = false,
      .parent = std::nullopt,
      .proxy_url = std::nullopt,
      .zoom_hotkeys_enabled = false,
      .browser_extensions_enabled = false,
      .use_https_scheme = false,
      .devtools = std::nullopt,
      .background_color = std::nullopt,
      .background_throttling = std::nullopt,
      .javascript_disabled = false,
      .allow_link_preview = true,
      .disable_input_accessory_view = false,
      .data_directory = std::nullopt,
      .data_store_identifier = std::nullopt,
      .scroll_bar_style = ScrollBarStyle::Default,
      .activity_name = std::nullopt,
      .created_by_activity_name = std::nullopt,
      .requested_by_scene_identifier = std::nullopt,
      .general_autofill_enabled = true,
  };
}

std::string_view app_version(const BuildOverrides& overrides) {
  // With an override of "9.9.9" both builders use 9.9.9; with an empty one both use
  // project_version. Nothing is checked here: make_app_config copies the text as it is, and only
  // make_package_info parses it.
  return overrides.version.empty() ? project_version : overrides.version;
}

}  // namespace

Result<AppConfig> make_app_config(const BuildOverrides& overrides) {
  const std::string_view dev_url = overrides.dev_url.empty() ? dev_url_text : overrides.dev_url;
  auto parsed_dev_url = net::Url::parse(dev_url);
  if (!parsed_dev_url) {
    return fail("the development address \"" + std::string(dev_url) +
                "\" is not a URL: " + parsed_dev_url.error().message);
  }

  const std::string_view updater_text =
      overrides.updater_block.empty() ? updater_block_text : overrides.updater_block;
  auto updater_block = nlohmann::json::parse(updater_text, nullptr, /*allow_exceptions=*/false);
  if (updater_block.is_discarded()) {
    return fail("the updater settings block is not valid JSON");
  }
  // The settings hold the key file as Base64, as the release tool prints it.
  if (!overrides.update_pubkey_file.empty() && updater_block.is_object()) {
    updater_block["pubkey"] = util::base64_encode(overrides.update_pubkey_file);
  }

  return AppConfig{
      .product_name = "Kelvo",
      .version = std::string(app_version(overrides)),
      .identifier = std::string(app_identifier),
      .windows = {main_window(overrides)},
      .security = {.content_security_policy = std::nullopt, .freeze_prototype = false},
      .build = {.dev_url = std::move(*parsed_dev_url)},
      .bundle =
          {
              .icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                       "icons/icon.ico"},
              .webview_install_mode = DownloadBootstrapper{.silent = true},
          },
      .plugins =
          {
              {"updater", std::move(updater_block)},
              {"macos-fps", nlohmann::json{{"enabled", true}}},
          },
  };
}

Result<PackageInfo> make_package_info(const BuildOverrides& overrides) {
  // A version that does not parse fails here, although make_app_config accepts the same text.
  auto version = util::Version::parse(app_version(overrides));
  if (!version) return fail(version.error().message);
  return PackageInfo{
      .name = "Kelvo",
      .version = std::move(*version),
      .authors = "Kelvo Team",
      .description = "Kelvo desktop — remote control for your screen network.",
  };
}

}  // namespace kelvo::config
