#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/page_limits.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

// Deeper calls are answered with the limit's text before any command sees them, so nothing that walks a
// page's arguments (copying, writing JSON, building menus) ever recurses further than the limit.
inline constexpr int max_argument_depth = page_limits::argument_depth;
inline constexpr std::string_view too_deep_text = page_limits::too_deep_text;

// How much of a call longer than the limit is read: its head, where the page bridge writes everything but
// the arguments, so the refusal reaches the caller.
inline constexpr std::size_t call_head_bytes = 4096;

// One page call as the page bridge sends it.
struct InvokeRequest {
  std::string cmd;
  std::uint32_t callback = 0;  // page callback that receives the result
  std::uint32_t error = 0;     // page callback that receives the error text
  nlohmann::json payload;      // the command's arguments
  nlohmann::json options;
  std::string key;
  // Set when the call must be answered with this text instead of running: it is too large or its arguments
  // nest too deep (they are then dropped, not kept in part).
  std::optional<std::string> refusal;
  bool arguments_read = false;  // payload and options are there: a short call is read whole at once
};

// Reads what a call says beside its arguments (its command, callbacks and key) in time linear in its
// length, building nothing of what is nested; reading stops once those are there. The rest of the text is
// checked by read_invoke_arguments. A call no longer than call_head_bytes is read whole at once. A text longer than the limit is not read: only its head is,
// for the refusal's callbacks. So is a call an engine's relay cut before it crossed to the shell, which
// comes as {"cut": <its length>, "head": <its head>}; either way the request comes with its refusal.
[[nodiscard]] Result<InvokeRequest> read_invoke_head(std::string_view text);

// Reads the arguments of the call whose head `request` is, from the same text: its payload and options, or
// the depth refusal when they nest deeper than the limit (found in one pass before anything is built, and
// dropped whole then). Linear in the text. Nothing is read for a request refused already; a text that is
// no JSON object after all is the failure.
[[nodiscard]] Result<void> read_invoke_arguments(std::string_view text, InvokeRequest& request);

// Both of the above: the whole call.
[[nodiscard]] Result<InvokeRequest> parse_invoke_request(std::string_view text);

// The text the page bridge turns into a call of `callback` (ok) or `error` with `value`.
std::string invoke_response_text(const InvokeRequest& request, bool ok, const nlohmann::ordered_json& value);
// The same text for a result `write_value` appends as JSON text.
std::string invoke_response_text_written(const InvokeRequest& request,
                                         const std::function<void(std::string&)>& write_value);
// The text for a result that is an array of bytes: the page bridge reads them from base64 text ("bytes").
std::string invoke_response_text_bytes(const InvokeRequest& request, std::span<const std::uint8_t> bytes);

}  // namespace kelvo::shell
