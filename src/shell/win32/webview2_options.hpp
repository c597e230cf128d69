#pragma once

// What the shell hands the WebView2 runtime when it starts the browser process.

#include <windows.h>

#include <WebView2.h>

#include <string>

namespace kelvo::shell {

// A new options object (one reference, the caller's) carrying the browser arguments and the runtime
// version this program was built against.
ICoreWebView2EnvironmentOptions* make_webview2_options(std::wstring browser_arguments);

// The runtime version the SDK this program was built with targets.
const wchar_t* webview2_target_version();

}  // namespace kelvo::shell
