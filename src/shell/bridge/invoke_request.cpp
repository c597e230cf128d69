#include "shell/bridge/invoke_request.hpp"

#include <vector>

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

// Collects the top-level texts and numbers of a call's head; the head ends wherever it was cut, and what
// is nested (the arguments) is passed over.
class HeadReader final : public nlohmann::json_sax<Json> {
 public:
  Json members = Json::object();

  bool null() override { return scalar(nullptr); }
  bool boolean(bool value) override { return scalar(value); }
  bool number_integer(number_integer_t value) override { return scalar(value); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
  bool string(string_t& value) override { return scalar(value); }
  bool binary(binary_t&) override { return scalar(nullptr); }
  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (depth_ == 1) key_ = name;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool scalar(Json value) {
    if (depth_ == 1 && !members.contains(key_)) members[key_] = std::move(value);
    return true;
  }
  bool open() {
    ++depth_;
    return depth_ <= max_argument_depth;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  std::string key_;
};

Json read_head(std::string_view head) {
  HeadReader reader;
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

Result<InvokeRequest> parse_invoke_request(std::string_view text) {
  // Before anything is built from it: a large text would hold the thread that parses it.
  if (text.size() > page_limits::call_bytes) return refused_from_head(text);

  // The parser reports each array and object with the number of containers around it: the message is at
  // 0, its members (the arguments among them) at 1.
  bool too_deep = false;
  const Json::parser_callback_t limit = [&too_deep](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (!opens || depth <= max_argument_depth) return true;
    too_deep = true;
    return false;
  };
  auto message = Json::parse(text, limit, /*allow_exceptions=*/false);
  if (!message.is_object()) return fail("invoke message is not a JSON object");
  if (const auto head = cut_call_head(message)) return refused_from_head(*head);
  auto request = read_call(message);
  if (!request) return error_of(request);
  if (too_deep) {
    request->refusal = std::string(too_deep_text);
    return request;
  }
  if (const auto payload = message.find("payload"); payload != message.end() && !payload->is_null()) {
    request->payload = std::move(*payload);
  }
  if (const auto options = message.find("options"); options != message.end()) request->options = std::move(*options);
  return request;
}

std::string invoke_response_text(const InvokeRequest& request, bool ok, const nlohmann::ordered_json& value) {
  nlohmann::ordered_json response{{"id", ok ? request.callback : request.error}, {"value", value}};
  return response.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string invoke_response_text_written(const InvokeRequest& request,
                                         const std::function<void(std::string&)>& write_value) {
  std::string text = R"({"id":)" + std::to_string(request.callback) + R"(,"value":)";
  write_value(text);
  text += '}';
  return text;
}

}  // namespace kelvo::shell
