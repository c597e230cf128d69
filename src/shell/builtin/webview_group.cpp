#include "shell/builtin/webview_group.hpp"

#include "shell/application.hpp"
#include "shell/command_args.hpp"
#include "shell/native_windows.hpp"
#include "shell/window_json.hpp"

namespace kelvo::shell {
namespace {

using Json = nlohmann::ordered_json;

Result<Json> run(NativeWindows& native, const Invocation& invocation) {
  const std::string& command = invocation.command;
  const CommandArgs args(invocation.args, command);
  if (command == "get_all_webviews") {
    // Every window holds one web view with the window's label.
    Json list = Json::array();
    for (const auto& label : native.labels()) list.push_back({{"label", label}, {"windowLabel", label}});
    return list;
  }
  auto label = args.optional_string("label");
  if (!label) return error_of(label);
  const std::string webview = label->value_or(invocation.caller.webview_label);
  if (command == "internal_toggle_devtools") {
    auto toggled = native.toggle_devtools(webview);
    if (!toggled) return error_of(toggled);
    return Json();
  }
  auto bounds = native.webview_bounds(webview);
  if (!bounds) return error_of(bounds);
  return command == "webview_position" ? to_json(bounds->position) : to_json(bounds->size);
}

}  // namespace

CommandLookup WebviewGroup::invoke(App& app, Invocation& invocation) {
  const std::string& command = invocation.command;
  if (command != "get_all_webviews" && command != "webview_position" && command != "webview_size" &&
      command != "internal_toggle_devtools") {
    return CommandLookup::NotFound;
  }
  auto native = require_native_windows(app.loop());
  invocation.responder.settle(native ? run(**native, invocation) : error_of(native));
  return CommandLookup::Found;
}

}  // namespace kelvo::shell
