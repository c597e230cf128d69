#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "config.hpp"
#include "shell/event_loop.hpp"

namespace kelvo::shell {

// Creates the web view of a window: its profile, settings, the bridge's scripts and message handler, and
// the first navigation. `guard` runs every callback that reaches our code from the engine.
WebKitWebView* create_gtk_webview(const config::WindowConfig& window, std::shared_ptr<const WebviewSetup> setup,
                                  const std::function<void(const std::function<void()>&)>& guard);

}  // namespace kelvo::shell
