#pragma once

// Where the main window's web view takes its page from, where it keeps its profile and what the web view
// runtime is started with.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config.hpp"

namespace kelvo {

// The scheme under which the shell serves its embedded page files.
inline constexpr std::string_view internal_scheme = "kelvo";

// How a web view engine lets the shell serve its own origin: WebKitGTK registers the internal scheme for
// the shell (`kelvo://localhost`); WebView2 cannot, so the shell intercepts requests to a host of its own
// under the reserved `.localhost` domain (`http://kelvo.localhost`, `https://` with `useHttpsScheme`).
enum class InternalOriginForm { OwnScheme, LocalhostHost };
#ifdef _WIN32
inline constexpr InternalOriginForm native_internal_origin_form = InternalOriginForm::LocalhostHost;
#else
inline constexpr InternalOriginForm native_internal_origin_form = InternalOriginForm::OwnScheme;
#endif

// The shell's own origin exactly as the shell serves it (scheme, host and no port), with the path "/". It
// is the base address when no development address is configured, and a page is local under it only when
// its scheme, host and port all equal these: any other port is some other server.
util::Url internal_origin(bool use_https_scheme, InternalOriginForm form = native_internal_origin_form);

// The application base address: the development address, else the internal origin.
util::Url application_base(const config::AppConfig& config, const config::WindowConfig& window);

// The address a window's web view navigates to. "index.html" is the base address itself; other paths
// are resolved against it; absolute addresses are used unchanged.
[[nodiscard]] Result<util::Url> resolve_page_address(const config::AppConfig& config,
                                                     const config::WindowConfig& window);

// The web view's profile folder: the entry's own, else the user's local data folder joined with the
// application identifier; none when the system cannot say where that folder is.
std::optional<std::filesystem::path> webview_data_folder(const config::AppConfig& config,
                                                         const config::WindowConfig& window);

// The arguments handed to the web view runtime's browser process.
std::string browser_arguments(const config::WindowConfig& window);

}  // namespace kelvo
