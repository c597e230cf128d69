#pragma once

// The scripted runtime's entry points as the engine takes a loader's.

#include "shell/win32/webview2_loader.hpp"

namespace kelvo::scripted_webview2 {

// Serves whichever ScriptedRuntime is current when the engine calls.
[[nodiscard]] shell::WebView2Loader scripted_loader();

}  // namespace kelvo::scripted_webview2
