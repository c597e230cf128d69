#pragma once

#include <string>

namespace kelvo::shell {

// Which web view (and in which window) a page call came from, and which of its documents made it.
struct WebviewRef {
  std::string window_label;
  std::string webview_label;
  std::string document;  // the calling document's id (CallingDocument::id); empty for native callers
  friend bool operator==(const WebviewRef&, const WebviewRef&) = default;
};

}  // namespace kelvo::shell
