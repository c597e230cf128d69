#include "shell/builtin/window_group.hpp"

#include <array>

#include "shell/application.hpp"
#include "shell/command_table.hpp"
#include "shell/native_windows.hpp"
#include "shell/window_json.hpp"
#include "util/json_reader.hpp"

namespace kelvo::shell {
namespace {

using Json = nlohmann::ordered_json;

// A command about the windows and monitors: it runs once the native windows are there.
template <class Act>
auto on_windows(Act act) {
  return [act](CommandCall& call) -> Result<Json> {
    auto native = require_native_windows(call.app.loop());
    if (!native) return error_of(native);
    return act(**native, call);
  };
}

// A command about one window: `label`, the calling window by default, read once the native windows are there.
template <class Act>
auto on_window(Act act) {
  return on_windows([act](NativeWindows& native, CommandCall& call) -> Result<Json> {
    auto label = call.args.optional_string("label");
    if (!label) return error_of(label);
    return act(native, call, label->value_or(call.invocation.caller.window_label));
  });
}

// A command that reads one thing of a window's state.
template <class Field>
auto from_state(Field field) {
  return on_window([field](NativeWindows& native, CommandCall&, const std::string& label) -> Result<Json> {
    auto state = native.state(label);
    if (!state) return error_of(state);
    return field(*state);
  });
}

Result<std::optional<Theme>> theme_argument(const CommandArgs& args) {
  const nlohmann::json* value = args.optional("theme");
  if (value == nullptr) return std::optional<Theme>();
  static constexpr std::array<std::string_view, 2> names{"light", "dark"};
  auto index = util::json_reader::read_variant(*value, std::span<const std::string_view>(names));
  if (!index) return fail(args.error("theme", index.error().message));
  return std::optional<Theme>(*index == 0 ? Theme::Light : Theme::Dark);
}

Result<Json> monitor_from_point(NativeWindows& native, CommandCall& call) {
  auto x = call.args.required_f64("x");
  if (!x) return error_of(x);
  auto y = call.args.required_f64("y");
  if (!y) return error_of(y);
  return to_json(monitor_at(native.monitors(), *x, *y));
}

Result<Json> current_monitor(NativeWindows& native, CommandCall&, const std::string& label) {
  auto state = native.state(label);
  if (!state) return error_of(state);
  return to_json(monitor_of(native.monitors(), {state->outer_position, state->outer_size}));
}

Result<Json> window_theme(NativeWindows& native, CommandCall&, const std::string& label) {
  auto theme = native.theme(label);
  if (!theme) return error_of(theme);
  return Json(theme_name(*theme));
}

Result<Json> set_window_theme(NativeWindows& native, CommandCall& call, const std::string& label) {
  auto theme = theme_argument(call.args);
  if (!theme) return error_of(theme);
  auto applied = native.set_theme(label, *theme);
  if (!applied) return error_of(applied);
  return Json();
}

Result<Json> toggle_maximize(NativeWindows& native, CommandCall&, const std::string& label) {
  auto toggled = native.toggle_maximize(label);
  if (!toggled) return error_of(toggled);
  return Json();
}

// Commands of other platforms' windows: nothing to tell here.
Result<Json> nothing_here(CommandCall&) { return Json(); }

const CommandTable<>& commands() {
  static const CommandTable<> table{
      {"activity_name", nothing_here},
      {"scene_identifier", nothing_here},
      {"get_all_windows", on_windows([](NativeWindows& native, CommandCall&) { return Json(native.labels()); })},
      {"available_monitors", on_windows([](NativeWindows& native, CommandCall&) {
         Json list = Json::array();
         for (const auto& monitor : native.monitors()) list.push_back(to_json(monitor));
         return list;
       })},
      {"primary_monitor",
       on_windows([](NativeWindows& native, CommandCall&) { return to_json(primary_monitor(native.monitors())); })},
      {"monitor_from_point", on_windows(monitor_from_point)},
      {"cursor_position", on_windows([](NativeWindows& native, CommandCall&) { return to_json(native.cursor_position()); })},
      {"theme", on_window(window_theme)},
      {"set_theme", on_window(set_window_theme)},
      {"internal_toggle_maximize", on_window(toggle_maximize)},
      {"current_monitor", on_window(current_monitor)},
      {"title", from_state([](const WindowState& s) { return Json(s.title); })},
      {"scale_factor", from_state([](const WindowState& s) { return Json(s.scale_factor); })},
      {"inner_position", from_state([](const WindowState& s) { return to_json(s.inner_position); })},
      {"outer_position", from_state([](const WindowState& s) { return to_json(s.outer_position); })},
      {"inner_size", from_state([](const WindowState& s) { return to_json(s.inner_size); })},
      {"outer_size", from_state([](const WindowState& s) { return to_json(s.outer_size); })},
      {"is_fullscreen", from_state([](const WindowState& s) { return Json(s.fullscreen); })},
      {"is_minimized", from_state([](const WindowState& s) { return Json(s.minimized); })},
      {"is_maximized", from_state([](const WindowState& s) { return Json(s.maximized); })},
      {"is_focused", from_state([](const WindowState& s) { return Json(s.focused); })},
      {"is_decorated", from_state([](const WindowState& s) { return Json(s.decorated); })},
      {"is_resizable", from_state([](const WindowState& s) { return Json(s.resizable); })},
      {"is_maximizable", from_state([](const WindowState& s) { return Json(s.maximizable); })},
      {"is_minimizable", from_state([](const WindowState& s) { return Json(s.minimizable); })},
      {"is_closable", from_state([](const WindowState& s) { return Json(s.closable); })},
      {"is_visible", from_state([](const WindowState& s) { return Json(s.visible); })},
      {"is_enabled", from_state([](const WindowState& s) { return Json(s.enabled); })},
      {"is_always_on_top", from_state([](const WindowState& s) { return Json(s.always_on_top); })},
  };
  return table;
}

}  // namespace

CommandLookup WindowGroup::invoke(App& app, Invocation& invocation) {
  return commands().invoke(CommandCall(app, invocation));
}

std::vector<std::string_view> WindowGroup::command_names() { return commands().names(); }

}  // namespace kelvo::shell
