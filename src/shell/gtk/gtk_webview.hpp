#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "config.hpp"
#include "shell/event_loop.hpp"
#include "shell/webview_hooks.hpp"

namespace kelvo::shell {

// Creates the web view of a window: its profile, settings, the bridge's scripts and message handler, the
// shell's own pages for failed loads and ended page processes, and the first navigation (once the profile has
// been cleared of what must not outlive a run).
WebKitWebView* create_gtk_webview(const config::WindowConfig& window, std::shared_ptr<const WebviewSetup> setup,
                                  WebviewHooks hooks);

}  // namespace kelvo::shell
