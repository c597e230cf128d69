#pragma once

namespace kelvo::platform {

// The web view engine this platform's window embeds; the shell's own origin takes its form from it.
enum class WebEngine { WebKitGtk, WebView2 };

#ifdef _WIN32
inline constexpr WebEngine native_web_engine = WebEngine::WebView2;
#else
inline constexpr WebEngine native_web_engine = WebEngine::WebKitGtk;
#endif

}  // namespace kelvo::platform
