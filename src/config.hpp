#pragma once

// The application configuration: every setting of the program, fixed at build time and read-only once
// built. The values live in config.cpp; this header only gives them shape.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/error.hpp"
#include "util/semver.hpp"
#include "net/url.hpp"

namespace kelvo::config {

// What a window's web view shows: a path under the application's base address, or an address used as is.
struct AppPage {
  std::string path;
};
struct ExternalUrl {
  net::Url url;
};
struct CustomSchemeUrl {
  net::Url url;
};
using WindowUrl = std::variant<AppPage, ExternalUrl, CustomSchemeUrl>;

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct WindowConfig {
  std::string label;
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<bool> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;  // unset: follow the system
  // The three title-bar settings below belong to another desktop platform's title bar; ours keep the
  // standard frame.
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<nlohmann::json> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<std::uint32_t> background_color;  // 0xRRGGBBAA
  std::optional<bool> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::string> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;
};

struct SecurityConfig {
  std::optional<std::string> content_security_policy;
  bool freeze_prototype = false;
};

struct BuildConfig {
  std::optional<net::Url> dev_url;  // parsed while the configuration is built
};

// How the web view runtime reaches the user's machine; only the fixed-runtime mode matters at run time.
struct DownloadBootstrapper {
  bool silent = true;
};
struct EmbedBootstrapper {
  bool silent = true;
};
struct OfflineInstaller {
  bool silent = true;
};
struct FixedRuntime {
  std::string path;
};
struct SkipRuntimeInstall {};
using WebviewInstallMode =
    std::variant<DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime, SkipRuntimeInstall>;

struct BundleConfig {
  std::vector<std::string> icon;
  WebviewInstallMode webview_install_mode;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  BuildConfig build;
  BundleConfig bundle;
  // Settings block per extension name, handed to each extension when it is initialised.
  std::map<std::string, nlohmann::json, std::less<>> plugins;
};

struct PackageInfo {
  std::string name;
  util::Version version;
  std::string authors;
  std::string description;
};

struct Icon {
  std::span<const std::uint8_t> rgba;  // 8 bits per channel, R G B A, row-major
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The CMake project version, the one place the version is set (defined in a unit the build generates).
extern const std::string_view project_version;

// The window shell's own version, reported to the page apart from the application's.
extern const std::string_view shell_version;

// The package kind the build is stamped with: the updater looks up packages of this kind first.
inline constexpr std::string_view bundle_type = "nsis";

// Values a build may replace (test builds point the program at loopback peers). Empty: not replaced.
struct BuildOverrides {
  std::string_view dev_url{};
  std::string_view updater_block{};
  std::string_view version{};  // the executable's version; empty: the project's
  // The text of the maker's minisign public key file; replaces the updater block's `pubkey`.
  std::string_view update_pubkey_file{};
  // A test build whose main window leaves drops from elsewhere to the engine (`dragDropEnabled` off).
  bool drag_drop_off = false;
};

// The overrides this executable was built with (one small generated unit per executable).
BuildOverrides build_overrides();

[[nodiscard]] Result<AppConfig> make_app_config(const BuildOverrides& overrides);
[[nodiscard]] Result<PackageInfo> make_package_info(const BuildOverrides& overrides);
Icon default_window_icon();

}  // namespace kelvo::config
