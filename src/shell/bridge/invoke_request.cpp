#include "shell/bridge/invoke_request.hpp"

namespace kelvo::shell {
namespace {

Result<std::uint32_t> callback_id(const nlohmann::json& message, const char* name) {
  const auto member = message.find(name);
  if (member == message.end() || !member->is_number_unsigned() || member->get<std::uint64_t>() > UINT32_MAX) {
    return fail(std::string("invoke message without a valid `") + name + "`");
  }
  return member->get<std::uint32_t>();
}

}  // namespace

Result<InvokeRequest> parse_invoke_request(std::string_view text) {
  // The parser reports each array and object with the number of containers around it: the message is at
  // 0, its members (the arguments among them) at 1.
  bool too_deep = false;
  const nlohmann::json::parser_callback_t limit = [&too_deep](int depth, nlohmann::json::parse_event_t event,
                                                              nlohmann::json&) {
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    if (!opens || depth <= max_argument_depth) return true;
    too_deep = true;
    return false;
  };
  auto message = nlohmann::json::parse(text, limit, /*allow_exceptions=*/false);
  if (!message.is_object()) return fail("invoke message is not a JSON object");
  InvokeRequest request;
  if (too_deep) request.refusal = std::string(too_deep_text);
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail("invoke message without a `cmd` text");
  request.cmd = cmd->get<std::string>();
  auto callback = callback_id(message, "callback");
  if (!callback) return error_of(callback);
  auto error = callback_id(message, "error");
  if (!error) return error_of(error);
  request.callback = *callback;
  request.error = *error;
  if (const auto key = message.find("key"); key != message.end() && key->is_string()) {
    request.key = key->get<std::string>();
  }
  if (too_deep) {
    request.payload = nlohmann::json::object();
    return request;
  }
  if (const auto payload = message.find("payload"); payload != message.end()) request.payload = std::move(*payload);
  if (request.payload.is_null()) request.payload = nlohmann::json::object();
  if (const auto options = message.find("options"); options != message.end()) request.options = std::move(*options);
  return request;
}

std::string invoke_response_text(const InvokeRequest& request, bool ok, const nlohmann::ordered_json& value) {
  nlohmann::ordered_json response{{"id", ok ? request.callback : request.error}, {"value", value}};
  return response.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kelvo::shell
