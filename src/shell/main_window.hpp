#pragma once

// Where the main window's web view takes its page from, where it keeps its profile and what the web view
// runtime is started with.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config.hpp"
#include "permissions/internal_origin.hpp"
#include "shell/event_loop.hpp"
#include "platform/this_platform.hpp"

namespace kelvo {


// The application base address: the development address, else the internal origin.
net::Url application_base(const config::AppConfig& config, const config::WindowConfig& window);

// The main window's label: the first window of the configuration (the menu bar and the notices are its).
[[nodiscard]] inline std::string main_window_label(const config::AppConfig& config) {
  return config.windows.empty() ? "main" : config.windows.front().label;
}

// The address a window's web view navigates to. "index.html" is the base address itself; other paths
// are resolved against it; absolute addresses are used unchanged.
[[nodiscard]] Result<net::Url> resolve_page_address(const config::AppConfig& config,
                                                     const config::WindowConfig& window);

// The web view's profile folder: the entry's own, else the user's local data folder joined with the
// application identifier; none when the system cannot say where that folder is.
std::optional<std::filesystem::path> webview_data_folder(const config::AppConfig& config,
                                                         const config::WindowConfig& window);

// Has the web view keep a profile for this run only, its folder being unwritable: in memory where the engine
// can, else (WebView2, which cannot start without a folder) in a fresh folder among the user's temporary
// files. Unchanged when there is no such folder either.
void use_run_only_profile(shell::WebviewSetup& setup, platform::WebEngine engine, std::string_view identifier);

// The arguments handed to the web view runtime's browser process.
std::string browser_arguments(const config::WindowConfig& window);

// Whether the developer tools (and, on WebView2, the browser's reload and history keys) are on for a
// window: as configured, else on in debug builds only.
[[nodiscard]] bool devtools_enabled(const config::WindowConfig& window);

}  // namespace kelvo
