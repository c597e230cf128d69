#include "shell/bridge/invoke_request.hpp"

#include <vector>

#include "util/base64.hpp"
#include "util/json_depth.hpp"

namespace kelvo::shell {
namespace {

using Json = nlohmann::json;

constexpr std::string_view not_an_object_text = "invoke message is not a JSON object";

// The top-level members a call is read by; absent ones are null. A nested value stands as an empty object.
struct TopLevel {
  Json cmd, callback, error, key, cut, head;
  bool others = false;  // members of other names
};

Result<std::uint32_t> callback_id(const Json& member, const char* name) {
  if (!member.is_number_unsigned() || member.get<std::uint64_t>() > UINT32_MAX) {
    return fail(std::string("invoke message without a valid `") + name + "`");
  }
  return member.get<std::uint32_t>();
}

// Collects the top-level members of a call. What is nested is passed over, never built, so a read takes time
// linear in the text whatever it holds; the parser keeps its own stack, so depth costs nothing either. A
// head ends wherever it was cut. Reading may stop once the members a call needs before its arguments are
// there: the page bridge writes them first.
class TopLevelReader final : public nlohmann::json_sax<Json> {
 public:
  explicit TopLevelReader(bool stop_when_complete = false) : stop_when_complete_(stop_when_complete) {}

  TopLevel members;

  bool null() override { return scalar(nullptr); }
  bool boolean(bool value) override { return scalar(value); }
  bool number_integer(number_integer_t value) override { return scalar(value); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
  bool string(string_t& value) override { return depth_ != 1 || scalar(std::move(value)); }
  bool binary(binary_t&) override { return scalar(nullptr); }
  bool start_object(std::size_t) override { return open(/*object=*/true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(/*object=*/false); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (depth_ == 1) slot_ = slot_named(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    failed_ = true;
    return false;
  }

  [[nodiscard]] bool object() const { return !failed_ && top_is_object_; }
  // Whether reading stopped at the arguments, with what comes before them read.
  [[nodiscard]] bool stopped_complete() const { return complete_; }

 private:
  static constexpr unsigned needed = 0b1111;  // cmd, callback, error, key

  Json* slot_named(std::string_view name) {
    const auto seen = [this](unsigned bit, Json& slot) {
      seen_ |= bit;
      return &slot;
    };
    if (name == "cmd") return seen(1, members.cmd);
    if (name == "callback") return seen(2, members.callback);
    if (name == "error") return seen(4, members.error);
    if (name == "key") return seen(8, members.key);
    if (name == "cut") return &members.cut;
    if (name == "head") return &members.head;
    members.others = true;
    return nullptr;
  }
  bool scalar(Json value) {
    if (depth_ != 1) return true;
    // The parser keeps the last of repeated members, and so does this.
    if (slot_ != nullptr) *slot_ = std::move(value);
    if (stop_when_complete_ && seen_ == needed) {
      complete_ = true;
      return false;
    }
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0) {
      top_is_object_ = object;
      if (!object) return false;
    }
    if (depth_ == 1 && slot_ != nullptr) *slot_ = Json::object();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  bool stop_when_complete_;
  bool complete_ = false;
  unsigned seen_ = 0;
  std::size_t depth_ = 0;
  Json* slot_ = nullptr;
  bool top_is_object_ = false;
  bool failed_ = false;
};

TopLevel read_head(std::string_view head) {
  TopLevelReader reader;
  (void)Json::sax_parse(head.substr(0, call_head_bytes), &reader, Json::input_format_t::json, /*strict=*/false);
  return std::move(reader.members);
}

// Takes the members a call is read by out of the whole message.
TopLevel take_top_level(Json& message) {
  TopLevel members;
  std::size_t known = 0;
  for (auto [name, slot] : {std::pair{"cmd", &members.cmd}, std::pair{"callback", &members.callback},
                            std::pair{"error", &members.error}, std::pair{"key", &members.key},
                            std::pair{"cut", &members.cut}, std::pair{"head", &members.head}}) {
    const auto member = message.find(name);
    if (member == message.end()) continue;
    ++known;
    *slot = member->is_structured() ? Json::object() : std::move(*member);
  }
  members.others = message.size() > known;
  return members;
}

// A relay's stand-in for a call it did not send across: its head.
std::optional<std::string_view> cut_call_head(const TopLevel& message) {
  if (message.others || !message.cmd.is_null() || !message.callback.is_null() || !message.error.is_null() ||
      !message.key.is_null() || !message.cut.is_number_unsigned() || !message.head.is_string()) {
    return std::nullopt;
  }
  return message.head.get_ref<const std::string&>();
}

// The parts of a call beside its arguments.
Result<InvokeRequest> read_call(const TopLevel& message) {
  InvokeRequest request;
  if (!message.cmd.is_string()) return fail("invoke message without a `cmd` text");
  request.cmd = message.cmd.get_ref<const std::string&>();
  auto callback = callback_id(message.callback, "callback");
  if (!callback) return error_of(callback);
  auto error = callback_id(message.error, "error");
  if (!error) return error_of(error);
  request.callback = *callback;
  request.error = *error;
  if (message.key.is_string()) request.key = message.key.get_ref<const std::string&>();
  request.payload = Json::object();
  return request;
}

Result<InvokeRequest> refused_from_head(std::string_view head) {
  auto request = read_call(read_head(head));
  if (!request) return error_of(request);
  request->refusal = page_limits::too_large_call_text();
  return request;
}

bool too_deep(std::string_view text) {
  // The message is level 1, its arguments level 2.
  return util::json_nests_deeper_than(text, static_cast<std::size_t>(max_argument_depth) + 1);
}

void take_arguments(Json& message, InvokeRequest& request) {
  if (const auto payload = message.find("payload"); payload != message.end() && !payload->is_null()) {
    request.payload = std::move(*payload);
  }
  if (const auto options = message.find("options"); options != message.end()) request.options = std::move(*options);
  request.arguments_read = true;
}

// A short call is read whole at once: that costs no more than reading its head first.
Result<InvokeRequest> read_short_call(std::string_view text) {
  auto message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return fail(std::string(not_an_object_text));
  const TopLevel members = take_top_level(message);
  if (const auto head = cut_call_head(members)) return refused_from_head(*head);
  auto request = read_call(members);
  if (request) take_arguments(message, *request);
  return request;
}

}  // namespace

Result<InvokeRequest> read_invoke_head(std::string_view text) {
  // Before anything is built from it: a large text would hold the thread that reads it.
  if (text.size() > page_limits::call_bytes) return refused_from_head(text);
  if (text.size() <= call_head_bytes && !too_deep(text)) return read_short_call(text);
  TopLevelReader reader(/*stop_when_complete=*/true);
  const bool whole = Json::sax_parse(text, &reader, Json::input_format_t::json, /*strict=*/true);
  if (reader.stopped_complete()) return read_call(reader.members);
  if (!whole || !reader.object()) return fail(std::string(not_an_object_text));
  const TopLevel& message = reader.members;
  if (const auto head = cut_call_head(message)) return refused_from_head(*head);
  return read_call(message);
}

Result<void> read_invoke_arguments(std::string_view text, InvokeRequest& request) {
  if (request.refusal || request.arguments_read) return {};
  if (too_deep(text)) {
    request.refusal = std::string(too_deep_text);
    return {};
  }
  auto message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return fail(std::string(not_an_object_text));
  take_arguments(message, request);
  return {};
}

Result<InvokeRequest> parse_invoke_request(std::string_view text) {
  auto request = read_invoke_head(text);
  if (!request) return request;
  if (auto read = read_invoke_arguments(text, *request); !read) return error_of(read);
  return request;
}

std::string invoke_response_text(const InvokeRequest& request, bool ok, const nlohmann::ordered_json& value) {
  nlohmann::ordered_json response{{"id", ok ? request.callback : request.error}, {"value", value}};
  // Invalid UTF-8 in a command's result is replaced instead of making `dump` throw, so the page
  // still gets its answer.
  return response.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string invoke_response_text_written(const InvokeRequest& request,
                                         const std::function<void(std::string&)>& write_value) {
  std::string text = R"({"id":)" + std::to_string(request.callback) + R"(,"value":)";
  write_value(text);
  text += '}';
  return text;
}

std::string invoke_response_text_bytes(const InvokeRequest& request, std::span<const std::uint8_t> bytes) {
  std::string text = R"({"id":)" + std::to_string(request.callback) + R"(,"bytes":")";
  text.reserve(text.size() + (bytes.size() + 2) / 3 * 4 + 2);
  util::append_base64(bytes, text);
  text += "\"}";
  return text;
}

}  // namespace kelvo::shell
