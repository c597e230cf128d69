#pragma once

#include <string>

namespace kelvo::shell {

// Which web view (and in which window) a page call came from.
struct WebviewRef {
  std::string window_label;
  std::string webview_label;
  friend bool operator==(const WebviewRef&, const WebviewRef&) = default;
};

}  // namespace kelvo::shell
