#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kelvo::shell {

// The script every document of a web view gets before its own: the marker, the bridge object with the
// labels of its window and web view, and the command bridge carrying the run's invoke key; then the guard
// that keeps the print dialog from documents whose origin (as `self.origin` reads) is not one of
// `printing_origins`.
std::string page_world_script(std::string_view invoke_key, std::string_view window_label,
                              std::string_view webview_label, std::span<const std::string> printing_origins);

// An engine's relay script with the call limits written in: `__KELVO_CALL_BYTES__` (the most a call may
// be) and `__KELVO_CALL_HEAD__` (how much of a larger one to send on, for its refusal); followed by the
// script that keeps the top document's frames from navigating it.
std::string relay_script(std::string_view source);

}  // namespace kelvo::shell
