#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/page_policy.hpp"

namespace kelvo::shell {

// What a web view's policy handlers need from the window.
struct GtkPolicyContext {
  std::function<void(const std::function<void()>&)> guard;  // runs the handlers that do more than answer
  std::function<bool(std::string_view address)> is_local_address;
  std::function<bool(std::string_view address)> may_load;  // a document, in the main frame or a frame
  bool devtools_enabled = false;  // the window's own setting
  bool shell_takes_drops = true;  // the window's `dragDropEnabled`
};

// Makes a web view follow the shell's page policy (shell/page_policy.hpp) where WebKit would otherwise use
// its own defaults: documents it may not load, new windows, permission requests, responses it would download, drops from elsewhere,
// fullscreen, printing, and developer tools that a page turned on; and its browser controls
// (shell/browser_controls.hpp): history and the default context menu.
void follow_page_policy(WebKitWebView* view, GtkPolicyContext context);

// Makes every download started in the context follow it too, whatever started it.
void follow_download_policy(WebKitWebContext* context);

// The engine's kinds that the policy does not keep from one run to the next (service workers, stored
// responses, and whatever the policy's list does not name), and those of one kind of the list.
[[nodiscard]] WebKitWebsiteDataTypes run_data_types();
[[nodiscard]] WebKitWebsiteDataTypes data_types_of(StoredData kind);

// Clears `types` from the context's profile, then calls `done` on this thread with the engine's failure, if any.
void clear_run_data(WebKitWebContext* context, WebKitWebsiteDataTypes types,
                    std::function<void(std::optional<std::string> failure)> done);

// Removes from the context's profile everything stored for the sites `keep` does not name (the engine
// groups what it stores by host, or by the registrable domain that holds it), then calls `done` on this
// thread with the engine's failure, if any. `found`, if given, hears how many sites are removed, before.
void clear_other_sites(WebKitWebContext* context, std::function<bool(std::string_view site)> keep,
                       std::function<void(std::optional<std::string> failure)> done,
                       std::function<void(std::size_t sites)> found = {});

}  // namespace kelvo::shell
