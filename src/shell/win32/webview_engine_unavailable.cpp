#include "shell/win32/webview2_runtime.hpp"
#include "shell/win32/webview_engine.hpp"

namespace kelvo::shell {

// Builds without the WebView2 SDK have every Windows part but the web view itself: their windows stay
// empty. They still look for the runtime as the registry records it, and tell the user when it is missing.
Result<void> ensure_webview_runtime() {
  if (installed_webview2_runtime()) return {};
  show_missing_webview2_runtime_dialog();
  return fail("the WebView2 Runtime is not installed");
}

Result<std::unique_ptr<WebviewEngine>> create_webview_engine(HWND, const config::WindowConfig&,
                                                             std::shared_ptr<const WebviewSetup>, WebviewHooks) {
  return std::unique_ptr<WebviewEngine>();
}

}  // namespace kelvo::shell
