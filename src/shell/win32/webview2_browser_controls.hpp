#pragma once

// The WebView2 runtime's own browser controls, as the shell's policy sees them (shell/browser_controls.hpp).

#include <windows.h>

#include <WebView2.h>

#include "shell/browser_controls.hpp"

namespace kelvo::shell {

// How a navigation came about. A runtime that does not say (older than the navigation's kind) is taken to start
// a new document: it cannot be told from one.
[[nodiscard]] NavigationKind webview2_navigation_kind(ICoreWebView2NavigationStartingEventArgs* arguments);

// Inside the runtime's ContextMenuRequested: cuts its default menu down to the entries the policy keeps, by
// their unlocalised names; with none left (or a menu it cannot read) the runtime shows none.
void keep_context_menu_entries(ICoreWebView2ContextMenuRequestedEventArgs* arguments, bool devtools_on);

}  // namespace kelvo::shell
