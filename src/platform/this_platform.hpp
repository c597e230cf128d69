#pragma once

// What this build's platform is and what follows from it, as constants for code that is otherwise the same
// on every platform. What must call the system lives in the *.posix.cpp / *.win32.cpp pairs instead.

#include <string_view>

namespace kelvo::platform {

// The system's name as update manifests key it: "windows", "linux", "darwin"; empty for one they do not know.
#if defined(_WIN32)
inline constexpr std::string_view os_name = "windows";
#elif defined(__linux__)
inline constexpr std::string_view os_name = "linux";
#elif defined(__APPLE__)
inline constexpr std::string_view os_name = "darwin";
#else
inline constexpr std::string_view os_name = "";
#endif

// The processor architecture as update manifests key it; empty for one they do not know.
#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view arch = "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr std::string_view arch = "x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view arch = "aarch64";
#elif defined(__arm__) || defined(_M_ARM)
inline constexpr std::string_view arch = "arm";
#else
inline constexpr std::string_view arch = "";
#endif

// How this platform writes paths: "/" alone, or drives, shares and "\" beside "/".
enum class PathStyle { Posix, Windows };

// The web view engine this platform's window embeds; the shell's own origin takes its form from it.
enum class WebEngine { WebKitGtk, WebView2 };

// The TLS library the HTTP library uses here: the system's own on Windows, OpenSSL elsewhere.
enum class TlsLibrary { OpenSsl, Schannel };

#ifdef _WIN32
inline constexpr PathStyle native_path_style = PathStyle::Windows;
inline constexpr WebEngine native_web_engine = WebEngine::WebView2;
inline constexpr TlsLibrary native_tls_library = TlsLibrary::Schannel;
#else
inline constexpr PathStyle native_path_style = PathStyle::Posix;
inline constexpr WebEngine native_web_engine = WebEngine::WebKitGtk;
inline constexpr TlsLibrary native_tls_library = TlsLibrary::OpenSsl;
#endif

}  // namespace kelvo::platform
