#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/error.hpp"

namespace kelvo::shell {

// One page call as the page bridge sends it.
struct InvokeRequest {
  std::string cmd;
  std::uint32_t callback = 0;  // page callback that receives the result
  std::uint32_t error = 0;     // page callback that receives the error text
  nlohmann::json payload;      // the command's arguments
  nlohmann::json options;
  std::string key;
};

[[nodiscard]] Result<InvokeRequest> parse_invoke_request(std::string_view text);

// The text the page bridge turns into a call of `callback` (ok) or `error` with `value`.
std::string invoke_response_text(const InvokeRequest& request, bool ok, const nlohmann::ordered_json& value);

}  // namespace kelvo::shell
