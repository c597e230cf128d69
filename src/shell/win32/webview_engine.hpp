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
  virtual void evaluate_script(const std::string& script) = 0;
  // The engine's controller object (ICoreWebView2Controller*), null until it is ready.
  [[nodiscard]] virtual void* controller() const = 0;
  // Where the web view sits in the window's client area.
  [[nodiscard]] virtual RECT bounds() const = 0;
  // Opens the developer tools window; the engine has no way to close it again.
  [[nodiscard]] virtual Result<void> open_devtools() = 0;
  // The colour scheme pages see; none follows the system.
  virtual void set_color_scheme(std::optional<Theme> theme) = 0;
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
