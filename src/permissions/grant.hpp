#pragma once

// A grant: the shell's own decision which windows, from which pages, may use which permissions.

#include <string>
#include <vector>

namespace kelvo::permissions {

struct Grant {
  std::vector<std::string> window_patterns{};          // window labels, glob patterns
  std::vector<std::string> webview_patterns{};         // web-view labels, glob patterns
  bool local = true;                                   // covers the shell's own pages
  std::vector<std::string> remote_address_patterns{};  // full page addresses of remote pages, glob patterns
  // "<catalogue key>:<identifier>" of permissions or permission sets; granting a `deny-` permission
  // refuses its commands.
  std::vector<std::string> permissions{};
};

// The only grant the shell is built with: the main window's local page, the built-in default sets,
// the window-theme setter, the updater and process control.
[[nodiscard]] std::vector<Grant> make_grants();

}  // namespace kelvo::permissions
