#include "shell/builtin/window_group.hpp"

#include <array>
#include <functional>
#include <map>

#include "shell/application.hpp"
#include "shell/command_args.hpp"
#include "shell/native_windows.hpp"
#include "shell/window_json.hpp"
#include "util/json_reader.hpp"

namespace kelvo::shell {
namespace {

using Json = nlohmann::ordered_json;

// The window a command is about: `label`, or the caller's own.
Result<std::string> window_label(const Invocation& invocation, const CommandArgs& args) {
  auto label = args.optional_string("label");
  if (!label) return error_of(label);
  return label->value_or(invocation.caller.window_label);
}

// The commands that read one thing of a window's state.
using StateField = std::function<Json(const WindowState&)>;
const std::map<std::string, StateField, std::less<>>& state_fields() {
  static const std::map<std::string, StateField, std::less<>> fields{
      {"title", [](const WindowState& s) { return Json(s.title); }},
      {"scale_factor", [](const WindowState& s) { return Json(s.scale_factor); }},
      {"inner_position", [](const WindowState& s) { return to_json(s.inner_position); }},
      {"outer_position", [](const WindowState& s) { return to_json(s.outer_position); }},
      {"inner_size", [](const WindowState& s) { return to_json(s.inner_size); }},
      {"outer_size", [](const WindowState& s) { return to_json(s.outer_size); }},
      {"is_fullscreen", [](const WindowState& s) { return Json(s.fullscreen); }},
      {"is_minimized", [](const WindowState& s) { return Json(s.minimized); }},
      {"is_maximized", [](const WindowState& s) { return Json(s.maximized); }},
      {"is_focused", [](const WindowState& s) { return Json(s.focused); }},
      {"is_decorated", [](const WindowState& s) { return Json(s.decorated); }},
      {"is_resizable", [](const WindowState& s) { return Json(s.resizable); }},
      {"is_maximizable", [](const WindowState& s) { return Json(s.maximizable); }},
      {"is_minimizable", [](const WindowState& s) { return Json(s.minimizable); }},
      {"is_closable", [](const WindowState& s) { return Json(s.closable); }},
      {"is_visible", [](const WindowState& s) { return Json(s.visible); }},
      {"is_enabled", [](const WindowState& s) { return Json(s.enabled); }},
      {"is_always_on_top", [](const WindowState& s) { return Json(s.always_on_top); }},
  };
  return fields;
}

Result<std::optional<Theme>> theme_argument(const CommandArgs& args) {
  const nlohmann::json* value = args.optional("theme");
  if (value == nullptr) return std::optional<Theme>();
  static constexpr std::array<std::string_view, 2> names{"light", "dark"};
  auto index = util::json_reader::read_variant(*value, std::span<const std::string_view>(names));
  if (!index) return fail(args.error("theme", index.error().message));
  return std::optional<Theme>(*index == 0 ? Theme::Light : Theme::Dark);
}

Result<Json> run(App& app, const Invocation& invocation) {
  const std::string& command = invocation.command;
  const CommandArgs args(invocation.args, command);
  // Commands of other platforms' windows: nothing to tell here.
  if (command == "activity_name" || command == "scene_identifier") return Json();

  auto windows = require_native_windows(app.loop());
  if (!windows) return error_of(windows);
  NativeWindows& native = **windows;

  if (command == "get_all_windows") return Json(native.labels());
  if (command == "available_monitors") {
    Json list = Json::array();
    for (const auto& monitor : native.monitors()) list.push_back(to_json(monitor));
    return list;
  }
  if (command == "primary_monitor") return to_json(primary_monitor(native.monitors()));
  if (command == "monitor_from_point") {
    auto x = args.required_f64("x");
    if (!x) return error_of(x);
    auto y = args.required_f64("y");
    if (!y) return error_of(y);
    return to_json(monitor_at(native.monitors(), *x, *y));
  }
  if (command == "cursor_position") return to_json(native.cursor_position());

  auto label = window_label(invocation, args);
  if (!label) return error_of(label);
  if (command == "theme") {
    auto theme = native.theme(*label);
    if (!theme) return error_of(theme);
    return Json(theme_name(*theme));
  }
  if (command == "set_theme") {
    auto theme = theme_argument(args);
    if (!theme) return error_of(theme);
    auto applied = native.set_theme(*label, *theme);
    if (!applied) return error_of(applied);
    return Json();
  }
  if (command == "internal_toggle_maximize") {
    auto toggled = native.toggle_maximize(*label);
    if (!toggled) return error_of(toggled);
    return Json();
  }
  auto state = native.state(*label);
  if (!state) return error_of(state);
  if (command == "current_monitor") return to_json(monitor_of(native.monitors(), {state->outer_position, state->outer_size}));
  return state_fields().at(command)(*state);
}

bool is_window_command(std::string_view command) {
  static constexpr std::array<std::string_view, 11> others{
      "activity_name",  "scene_identifier", "get_all_windows", "available_monitors", "primary_monitor",
      "monitor_from_point", "cursor_position", "theme", "set_theme", "internal_toggle_maximize", "current_monitor"};
  return state_fields().contains(command) || std::ranges::find(others, command) != others.end();
}

}  // namespace

CommandLookup WindowGroup::invoke(App& app, Invocation& invocation) {
  if (!is_window_command(invocation.command)) return CommandLookup::NotFound;
  auto result = run(app, invocation);
  invocation.responder.settle(std::move(result));
  return CommandLookup::Found;
}

}  // namespace kelvo::shell
