#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "config.hpp"
#include "shell/event_loop.hpp"

namespace kelvo::shell {

// What a web view reports to its loop.
struct GtkWebviewHooks {
  std::function<void(const std::function<void()>&)> guard;  // runs every callback from the engine
  std::function<void()> documents_replaced;  // a new main-frame document, or the page process ended
};

// Creates the web view of a window: its profile, settings, the bridge's scripts and message handler, the
// shell's own pages for failed loads and ended page processes, and the first navigation.
WebKitWebView* create_gtk_webview(const config::WindowConfig& window, std::shared_ptr<const WebviewSetup> setup,
                                  GtkWebviewHooks hooks);

}  // namespace kelvo::shell
