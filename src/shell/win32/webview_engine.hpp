#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "config.hpp"
#include "shell/event_loop.hpp"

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
};

using HandlerGuard = std::function<void(const std::function<void()>&)>;

// Creates the web view over `parent`'s client area and starts its first navigation. Only builds given the
// WebView2 SDK have an engine; others answer with none.
[[nodiscard]] Result<std::unique_ptr<WebviewEngine>> create_webview_engine(HWND parent,
                                                                          const config::WindowConfig& window,
                                                                          std::shared_ptr<const WebviewSetup> setup,
                                                                          HandlerGuard guard);

}  // namespace kelvo::shell
