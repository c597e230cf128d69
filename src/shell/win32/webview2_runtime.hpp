#pragma once

#include <optional>
#include <string>

namespace kelvo::shell {

// The installed WebView2 Runtime's version, found through the registry keys its installer writes (per
// machine, then per user); none when no usable runtime is installed.
std::optional<std::wstring> installed_webview2_runtime();

// Tells the user that the runtime is missing and where to get it; returns once the dialog is closed.
void show_missing_webview2_runtime_dialog();

}  // namespace kelvo::shell
