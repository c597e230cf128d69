#include "shell/bridge/invoke_request.hpp"

#include <vector>

#include "util/json_depth.hpp"

namespace kelvo::shell {
namespace {

using Json = nlohmann::json;

Result<std::uint32_t> callback_id(const Json& message, const char* name) {
  const auto member = message.find(name);
  if (member == message.end() || !member->is_number_unsigned() || member->get<std::uint64_t>() > UINT32_MAX) {
    return fail(std::string("invoke message without a valid `") + name + "`");
  }
  return member->get<std::uint32_t>();
}

// Collects the top-level members of a call: texts and numbers as they are, a nested value (the arguments)
// as an empty object in its place. What is nested is passed over, never built, so a read takes time linear
// in the text whatever it holds; the parser keeps its own stack, so depth costs nothing either. A head ends
// wherever it was cut.
class TopLevelReader final : public nlohmann::json_sax<Json> {
 public:
  Json members = Json::object();

  bool null() override { return scalar(nullptr); }
  bool boolean(bool value) override { return scalar(value); }
  bool number_integer(number_integer_t value) override { return scalar(value); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
  bool string(string_t& value) override { return scalar(std::move(value)); }
  bool binary(binary_t&) override { return scalar(nullptr); }
  bool start_object(std::size_t) override { return open(/*object=*/true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(/*object=*/false); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (depth_ == 1) key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    failed_ = true;
    return false;
  }

  [[nodiscard]] bool whole_object() const { return !failed_ && top_is_object_; }

 private:
  bool scalar(Json value) {
    // The parser keeps the last of repeated members, and so does this.
    if (depth_ == 1) members[key_] = std::move(value);
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0) {
      top_is_object_ = object;
      if (!object) return false;
    }
    if (depth_ == 1) members[key_] = Json::object();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
  std::string key_;
  bool top_is_object_ = false;
  bool failed_ = false;
};

Json read_head(std::string_view head) {
  TopLevelReader reader;
  (void)Json::sax_parse(head.substr(0, call_head_bytes), &reader, Json::input_format_t::json, /*strict=*/false);
  return std::move(reader.members);
}

// A relay's stand-in for a call it did not send across: its head.
std::optional<std::string_view> cut_call_head(const Json& message) {
  const auto cut = message.find("cut");
  const auto head = message.find("head");
  if (message.size() != 2 || cut == message.end() || !cut->is_number_unsigned() || head == message.end() ||
      !head->is_string()) {
    return std::nullopt;
  }
  return head->get_ref<const std::string&>();
}

// The parts of a call beside its arguments.
Result<InvokeRequest> read_call(const Json& message) {
  InvokeRequest request;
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
  request.payload = Json::object();
  return request;
}

Result<InvokeRequest> refused_from_head(std::string_view head) {
  auto request = read_call(read_head(head));
  if (!request) return error_of(request);
  request->refusal = page_limits::too_large_call_text();
  return request;
}

}  // namespace

Result<InvokeRequest> read_invoke_head(std::string_view text) {
  // Before anything is built from it: a large text would hold the thread that reads it.
  if (text.size() > page_limits::call_bytes) return refused_from_head(text);
  TopLevelReader reader;
  // Only an object of top-level members is built: a message that is something else is stopped at its start.
  const bool whole = Json::sax_parse(text, &reader, Json::input_format_t::json, /*strict=*/true);
  if (!whole || !reader.whole_object()) return fail("invoke message is not a JSON object");
  const Json& message = reader.members;
  if (const auto head = cut_call_head(message)) return refused_from_head(*head);
  return read_call(message);
}

void read_invoke_arguments(std::string_view text, InvokeRequest& request) {
  if (request.refusal) return;
  // The message is level 1, its arguments level 2.
  if (util::json_nests_deeper_than(text, static_cast<std::size_t>(max_argument_depth) + 1)) {
    request.refusal = std::string(too_deep_text);
    return;
  }
  auto message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return;  // the head was read from the same text: not reached
  if (const auto payload = message.find("payload"); payload != message.end() && !payload->is_null()) {
    request.payload = std::move(*payload);
  }
  if (const auto options = message.find("options"); options != message.end()) request.options = std::move(*options);
}

Result<InvokeRequest> parse_invoke_request(std::string_view text) {
  auto request = read_invoke_head(text);
  if (request) read_invoke_arguments(text, *request);
  return request;
}

std::string invoke_response_text(const InvokeRequest& request, bool ok, const nlohmann::ordered_json& value) {
  nlohmann::ordered_json response{{"id", ok ? request.callback : request.error}, {"value", value}};
  return response.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kelvo::shell
