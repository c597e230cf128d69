#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace kelvo::shell {

// Makes a web view follow the shell's page policy (shell/page_policy.hpp) where WebKit would otherwise use
// its own defaults: new windows, permission requests, responses it would download, drops from elsewhere.
// `guard` runs the handlers that do more than answer the engine.
void follow_page_policy(WebKitWebView* view, std::function<void(const std::function<void()>&)> guard);

// Makes every download started in the context follow it too, whatever started it.
void follow_download_policy(WebKitWebContext* context);

// Clears from the context's profile what the policy keeps from one run to the next (service workers,
// stored responses), then calls `done` on this thread, whether or not the engine managed.
void clear_run_data(WebKitWebContext* context, std::function<void()> done);

}  // namespace kelvo::shell
