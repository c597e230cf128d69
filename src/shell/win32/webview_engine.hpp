#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config.hpp"
#include "shell/event_loop.hpp"
#include "shell/theme.hpp"
#include "shell/webview_hooks.hpp"

namespace kelvo::shell {

// The web view inside a native window.
class WebviewEngine {
 public:
  virtual ~WebviewEngine() = default;
  // Follows the window's client area.
  virtual void resize(const RECT& client) = 0;
  // Hidden while the window is minimised, so the page is not drawn for nobody.
  virtual void set_visible(bool visible) = 0;
  // The window moved: the runtime places its pop-ups (menus, pickers) from it.
  virtual void parent_moved() = 0;
  // The keyboard goes to the page.
  virtual void focus() = 0;
  // Hands `message` to the bridge of the main document `document_id`, as an answer is handed; nothing
  // when that document is not shown any more.
  virtual void post_to_document(const std::string& document_id, const std::string& message) = 0;
  // Where the web view sits in the window's client area.
  [[nodiscard]] virtual RECT bounds() const = 0;
  // Opens the developer tools window; the engine has no way to close it again.
  [[nodiscard]] virtual Result<void> open_devtools() = 0;
  // The colour scheme pages see; none follows the system.
  virtual void set_color_scheme(std::optional<Theme> theme) = 0;
  // What the web view shows where the page has drawn nothing (before its first paint, as the window
  // grows): the window's theme's background, given before the first navigation and on every change.
  virtual void set_background(Theme theme) = 0;
};


// Makes sure the web view runtime can be used before any window is made: when none is installed the
// user is told so (a dialog) and the answer is an error.
[[nodiscard]] Result<void> ensure_webview_runtime();

// Creates the web view over `parent`'s client area and starts its first navigation. Only builds given the
// WebView2 SDK have an engine; others answer with none.
[[nodiscard]] Result<std::unique_ptr<WebviewEngine>> create_webview_engine(HWND parent,
                                                                          const config::WindowConfig& window,
                                                                          std::shared_ptr<const WebviewSetup> setup,
                                                                          WebviewHooks hooks);

}  // namespace kelvo::shell
