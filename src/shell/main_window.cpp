/*
 * Works out from the configuration what a window's web view is started with: the page address, the
 * profile folder, the browser arguments and the developer tools switch. A window's own setting
 * wins over the default in each case. The run-only profile is the exception, as it overwrites a
 * setup already filled in.
 */
#include "shell/main_window.hpp"

#include "platform/known_folders.hpp"
#include "platform/path_utf8.hpp"
#include "platform/temp_folder.hpp"
#include "shell/random_id.hpp"

namespace kelvo {
namespace {

constexpr std::string_view default_browser_arguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

}  // namespace

net::Url application_base(const config::AppConfig& config, const config::WindowConfig& window) {
  if (config.build.dev_url) return *config.build.dev_url;
  return permissions::internal_origin(window.use_https_scheme);
}

Result<net::Url> resolve_page_address(const config::AppConfig& config, const config::WindowConfig& window) {
  if (const auto* external = std::get_if<config::ExternalUrl>(&window.url)) return external->url;
  if (const auto* custom = std::get_if<config::CustomSchemeUrl>(&window.url)) return custom->url;
  // std::get throws when the variant holds another kind, so the two absolute kinds have to be
  // handled before this line.
  const auto& page = std::get<config::AppPage>(window.url);
  const net::Url base = application_base(config, window);
  if (page.path == "index.html") return base;
  return net::Url::parse(page.path, &base);
}

std::optional<std::filesystem::path> webview_data_folder(const config::AppConfig& config,
                                                         const config::WindowConfig& window) {
  // A configured folder is used as it stands, without the identifier appended.
  if (window.data_directory) return platform::utf8_path(*window.data_directory);
  auto local_data = platform::local_data_folder();
  if (!local_data) return std::nullopt;
  return *local_data / platform::utf8_path(config.identifier);
}

void use_run_only_profile(shell::WebviewSetup& setup, platform::WebEngine engine, std::string_view identifier) {
  if (engine != platform::WebEngine::WebView2) {
    setup.data_folder.reset();
    setup.profile_in_memory = true;
    return;
  }
  const auto temp = platform::user_temp_folder();
  const auto id = shell::random_id();
  // The setup is still untouched here, so a failure leaves its earlier folder in place.
  if (!temp || !id) return;
  // The random part gives each run its own folder, so no run picks up the profile of another.
  setup.data_folder = *temp / platform::utf8_path(std::string(identifier) + ".run-" + id->substr(0, 12));
}

std::string browser_arguments(const config::WindowConfig& window) {
  // Configured arguments replace the defaults as a whole, even when they are an empty string; the
  // proxy switch is added in both cases.
  std::string arguments = window.additional_browser_args.value_or(std::string(default_browser_arguments));
  if (window.proxy_url) arguments += " --proxy-server=" + *window.proxy_url;
  return arguments;
}

bool devtools_enabled(const config::WindowConfig& window) {
#ifdef NDEBUG
  constexpr bool by_default = false;
#else
  constexpr bool by_default = true;
#endif
  return window.devtools.value_or(by_default);
}

}  // namespace kelvo
