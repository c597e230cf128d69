#pragma once

#include <string>
#include <string_view>

namespace kelvo::shell {

// The script every document of a web view gets before its own: the marker, the bridge object with the
// labels of its window and web view, and the command bridge carrying the run's invoke key.
std::string page_world_script(std::string_view invoke_key, std::string_view window_label,
                              std::string_view webview_label);

}  // namespace kelvo::shell
