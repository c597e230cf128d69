#pragma once

// The WebView2 engine over the loader's two entry points. The program hands it the shipped loader's;
// tests hand it a scripted runtime's, which checks every call against the SDK's contract.

#include <windows.h>

#include <memory>

#include "config.hpp"
#include "shell/event_loop.hpp"
#include "shell/webview_hooks.hpp"
#include "shell/win32/webview2_loader.hpp"
#include "shell/win32/webview_engine.hpp"

namespace kelvo::shell {

// Starts creating the web view over `parent`'s client area: the environment, then the controller, then
// the first navigation follow as the runtime completes each step on this (the UI) thread. A step that
// fails later ends the loop through hooks.guard with a shell::SetupFailure.
[[nodiscard]] Result<std::unique_ptr<WebviewEngine>> create_webview2_engine(const WebView2Loader& loader, HWND parent,
                                                                           const config::WindowConfig& window,
                                                                           std::shared_ptr<const WebviewSetup> setup,
                                                                           WebviewHooks hooks);

// True when the loader finds a runtime it can start: the loader's own search is the one the
// environment will use, so it alone decides.
[[nodiscard]] bool webview2_runtime_available(const WebView2Loader& loader);

}  // namespace kelvo::shell
