/*
 * Answers the page's questions about web views and toggles their developer tools. Each command
 * first asks the loop for the native windows and passes that error on if there are none, then
 * works on the label given or on the calling web view. Nothing is cached, so each answer is read
 * at the time of the call.
 */
#include "shell/builtin/webview_group.hpp"

#include "shell/command_table.hpp"
#include "shell/native_windows.hpp"
#include "shell/window_json.hpp"

namespace kelvo::shell {
namespace {

using WebviewCall = CallWith<NativeWindowsUses>;

using Json = nlohmann::ordered_json;

// A command about one web view: it runs once the native windows are there, on `label`, the calling web view
// by default.
struct WebviewLabel {
  std::optional<std::string> label;
  static constexpr auto fields = std::tuple{field::optional<std::string>("label")};
};

template <class Act>
auto on_webview(Act act) {
  return [act](WebviewCall& call, const WebviewLabel& args) -> Result<Json> {
    auto native = require_native_windows(call.uses.loop);
    if (!native) return error_of(native);
    // The label is not checked here; the native call made by `act` decides what an unknown one
    // leads to.
    return act(**native, args.label.value_or(call.invocation.caller.webview_label));
  };
}

Result<Json> get_all_webviews(WebviewCall& call) {
  auto native = require_native_windows(call.uses.loop);
  if (!native) return error_of(native);
  // Every window holds one web view with the window's label.
  Json list = Json::array();
  // A window "main" gives {"label":"main","windowLabel":"main"}. Starting from an empty array
  // makes the answer [] rather than null when there are no windows.
  for (const auto& label : (*native)->labels()) list.push_back({{"label", label}, {"windowLabel", label}});
  return list;
}

}  // namespace

const CommandTable<WebviewCall>& webview_commands() {
  static const CommandTable<WebviewCall> table{
      {"get_all_webviews", get_all_webviews},
      {"webview_position", on_webview([](NativeWindows& native, const std::string& webview) -> Result<Json> {
         // Position and size are separate commands, each with its own reading of the bounds, so a
         // move between two calls can show up in one and not the other.
         auto bounds = native.webview_bounds(webview);
         if (!bounds) return error_of(bounds);
         return to_json(bounds->position);
       })},
      {"webview_size", on_webview([](NativeWindows& native, const std::string& webview) -> Result<Json> {
         auto bounds = native.webview_bounds(webview);
         if (!bounds) return error_of(bounds);
         return to_json(bounds->size);
       })},
      {"internal_toggle_devtools",
       on_webview([](NativeWindows& native, const std::string& webview) -> Result<Json> {
         auto toggled = native.toggle_devtools(webview);
         if (!toggled) return error_of(toggled);
         return Json();
       })},
  };
  return table;
}

}  // namespace kelvo::shell
