#pragma once

// The WebView2 loader library, shipped beside the program and loaded on first use. The SDK's static
// loader is built for another toolchain's linker, so the program calls the loader's two entry points
// through the library that the SDK also ships for this purpose.

#include <windows.h>

#include <WebView2.h>

#include <filesystem>

#include "util/error.hpp"

namespace kelvo::shell {

struct WebView2Loader {
  decltype(&CreateCoreWebView2EnvironmentWithOptions) create_environment = nullptr;
  decltype(&GetAvailableCoreWebView2BrowserVersionString) available_browser_version = nullptr;
};

// The loader's file name, looked for only in the program's own folder.
inline constexpr wchar_t webview2_loader_file[] = L"WebView2Loader.dll";

// Loads the loader from `folder` (the program's folder by default) once; later calls answer the same.
[[nodiscard]] Result<WebView2Loader> load_webview2_loader(const std::filesystem::path& folder);
[[nodiscard]] Result<WebView2Loader> load_webview2_loader();

}  // namespace kelvo::shell
