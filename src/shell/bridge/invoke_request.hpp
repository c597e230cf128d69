#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/error.hpp"

namespace kelvo::shell {

// How deep a call's arguments may nest arrays and objects: the argument object itself is level 1. Deeper
// calls are answered with `too_deep_text` before any command sees them, so nothing that walks a page's
// arguments (copying, writing JSON, building menus) ever recurses further than this.
inline constexpr int max_argument_depth = 128;
inline constexpr std::string_view too_deep_text = "invalid args: nested deeper than 128 levels";

// One page call as the page bridge sends it.
struct InvokeRequest {
  std::string cmd;
  std::uint32_t callback = 0;  // page callback that receives the result
  std::uint32_t error = 0;     // page callback that receives the error text
  nlohmann::json payload;      // the command's arguments
  nlohmann::json options;
  std::string key;
  // Set when the call must be answered with this text instead of running: its arguments nest too deep
  // (they are then dropped, not kept in part).
  std::optional<std::string> refusal;
};

// Reads a call without recursion: the parser keeps its own stack, and members past the depth limit are
// discarded while they are read.
[[nodiscard]] Result<InvokeRequest> parse_invoke_request(std::string_view text);

// The text the page bridge turns into a call of `callback` (ok) or `error` with `value`.
std::string invoke_response_text(const InvokeRequest& request, bool ok, const nlohmann::ordered_json& value);

}  // namespace kelvo::shell
