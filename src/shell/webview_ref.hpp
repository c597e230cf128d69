#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo::shell {

// Which web view (and in which window) a page call came from, and which of its documents made it.
struct WebviewRef {
  std::string window_label;
  std::string webview_label;
  std::string document;  // the calling document's id (CallingDocument::id); empty for native callers
  friend bool operator==(const WebviewRef&, const WebviewRef&) = default;
};

// How many of `entries` (a map whose values have an `owner`) the pages of a web view own.
template <class Map>
std::size_t held_by(const Map& entries, std::string_view webview_label) {
  std::size_t count = 0;
  for (const auto& [key, entry] : entries) count += entry.owner.webview_label == webview_label ? 1 : 0;
  return count;
}

}  // namespace kelvo::shell
