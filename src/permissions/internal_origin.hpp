#pragma once

// The shell's own origin: where it serves its embedded page files, and the one origin besides the
// development address whose pages are local.

#include <string_view>

#include "net/url.hpp"
#include "platform/this_platform.hpp"

namespace kelvo::permissions {

// The scheme under which the shell serves its embedded page files.
inline constexpr std::string_view internal_scheme = "kelvo";

// How a web view engine lets the shell serve its own origin: WebKitGTK registers the internal scheme for
// the shell (`kelvo://localhost`); WebView2 cannot, so the shell intercepts requests to a host of its own
// under the reserved `.localhost` domain (`http://kelvo.localhost`, `https://` with `useHttpsScheme`).
enum class InternalOriginForm { OwnScheme, LocalhostHost };
inline constexpr InternalOriginForm native_internal_origin_form =
    platform::native_web_engine == platform::WebEngine::WebView2 ? InternalOriginForm::LocalhostHost
                                                                 : InternalOriginForm::OwnScheme;

// The shell's own origin exactly as the shell serves it (scheme, host and no port), with the path "/". It
// is the base address when no development address is configured, and a page is local under it only when
// its scheme, host and port all equal these: any other port is some other server.
[[nodiscard]] net::Url internal_origin(bool use_https_scheme, InternalOriginForm form = native_internal_origin_form);

}  // namespace kelvo::permissions
