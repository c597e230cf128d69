#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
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

// Clears from every profile on disk what sites other than the app's stored during the run, waiting up to
// `limit` for the engine. A profile left clear is marked so (shell/run_storage.hpp), and the next start's
// first navigation waits for nothing; past the limit, the next start clears it before its first navigation.
void clear_profiles_before_exit(std::chrono::milliseconds limit);

}  // namespace kelvo::shell
