// libFuzzer target: a page call as the bridge receives it, and its arguments read as the commands read
// them. A call either fails to parse with a reason, is refused for its depth, or reads; whatever it holds,
// answering it (which writes its arguments back as JSON) must not recurse past the depth limit. Built by
// scripts/fuzz.sh.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/invoke_request.hpp"
#include "shell/app_listeners.hpp"
#include "shell/command_args.hpp"
#include "shell/event_target.hpp"
#include "shell/window_json.hpp"

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The depth of a value, walked with a stack of its own so the check itself cannot overflow.
int depth_of(const nlohmann::json& value) {
  int deepest = 0;
  std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// One reader on one member: it reads, or it says why not.
template <class T>
void read_one(const kelvo::shell::CommandArgs& read, const char* key) {
  if (const auto value = read.required<T>(key); !value && value.error().message.empty()) {
    broken("refused without a reason", key);
  }
  if (const auto value = read.optional<T>(key); !value && value.error().message.empty()) {
    broken("refused without a reason", key);
  }
}

void read_arguments(const nlohmann::json& args) {
  const kelvo::shell::CommandArgs read(args, "fuzz");
  // Every reader of a plain value, and those of the shell's own kinds, on the member names the commands use
  // most.
  for (const char* key : {"code", "rid", "id", "event", "payload", "items", "path", "bytes", "timeout", "theme",
                          "target"}) {
    read_one<std::int32_t>(read, key);
    read_one<std::uint32_t>(read, key);
    read_one<std::uint64_t>(read, key);
    read_one<double>(read, key);
    read_one<bool>(read, key);
    read_one<std::string>(read, key);
    read_one<std::vector<std::string>>(read, key);
    read_one<std::vector<std::uint8_t>>(read, key);
    read_one<std::vector<std::pair<std::string, std::string>>>(read, key);
    read_one<const nlohmann::json*>(read, key);
    read_one<kelvo::shell::AppEvent>(read, key);
    read_one<kelvo::shell::EventName>(read, key);
    read_one<kelvo::shell::EventTarget>(read, key);
    read_one<kelvo::shell::Theme>(read, key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto request = kelvo::shell::parse_invoke_request(input);
  if (!request) {
    if (request.error().message.empty()) broken("refused without a reason", input);
    return 0;
  }
  if (request->refusal) {
    if (*request->refusal != kelvo::shell::too_deep_text) broken("unknown refusal", *request->refusal);
    if (!request->payload.empty()) broken("a refused call keeps its arguments", input);
    return 0;
  }
  // The argument object is level 1 of the limit, inside the message's own level.
  if (depth_of(request->payload) > kelvo::shell::max_argument_depth) broken("arguments past the limit", input);
  if (depth_of(request->options) > kelvo::shell::max_argument_depth) broken("options past the limit", input);
  read_arguments(request->payload);
  const nlohmann::ordered_json echoed = request->payload;
  (void)kelvo::shell::invoke_response_text(*request, true, echoed);
  return 0;
}
