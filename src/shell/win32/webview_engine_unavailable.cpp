#include "shell/win32/webview_engine.hpp"

namespace kelvo::shell {

// Builds without the WebView2 SDK have every Windows part but the web view itself: their windows stay
// empty. They serve to test the rest of the Windows shell where no SDK can be had.
Result<std::unique_ptr<WebviewEngine>> create_webview_engine(HWND, const config::WindowConfig&,
                                                             std::shared_ptr<const WebviewSetup>, HandlerGuard) {
  return std::unique_ptr<WebviewEngine>();
}

}  // namespace kelvo::shell
