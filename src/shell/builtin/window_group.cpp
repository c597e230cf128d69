/*
 * Tells the page about windows and monitors, and lets it set a window's theme or toggle its
 * maximised state. Small wrappers carry the shared steps: get the native windows or pass on the
 * error, settle which window is meant, and for the many state commands read the window's state and
 * pick one part of it. The table at the end joins these wrapped functions to the command names. No
 * window data is kept between calls.
 */
#include "shell/builtin/window_group.hpp"

#include "shell/command_table.hpp"
#include "shell/native_windows.hpp"
#include "shell/window_json.hpp"

namespace kelvo::shell {
namespace {

using WindowCall = CallWith<NativeWindowsUses>;

using Json = nlohmann::ordered_json;

// A command about the windows and monitors: it runs once the native windows are there.
template <class Act>
auto on_windows(Act act) {
  // Passes the call along as well, so that `act` could look at the caller; it takes no arguments
  // from the page.
  return [act](WindowCall& call) -> Result<Json> {
    auto native = require_native_windows(call.uses.loop);
    if (!native) return error_of(native);
    return act(**native, call);
  };
}

// The window a command is about: `label`, the calling window by default.
struct WindowLabel {
  std::optional<std::string> label;
  static constexpr auto fields = std::tuple{field::optional<std::string>("label")};
};

// A command about one window, once the native windows are there.
template <class Act>
auto on_window(Act act) {
  // Gives `act` a label that is already settled, so functions such as `window_theme` need not know
  // about the caller or its default.
  return [act](WindowCall& call, const WindowLabel& args) -> Result<Json> {
    auto native = require_native_windows(call.uses.loop);
    if (!native) return error_of(native);
    // The caller's window label is used here, where the web view commands use its web view label.
    // A label from the page goes on unchecked, and the native call answers for it.
    return act(**native, args.label.value_or(call.invocation.caller.window_label));
  };
}

// A command that reads one thing of a window's state.
template <class Field>
auto from_state(Field field) {
  // Reads the whole state for each command and lets `field` turn one part into JSON. Two commands
  // in a row, such as `inner_position` and `inner_size`, therefore read two states, and the window
  // may have moved in between.
  return on_window([field](NativeWindows& native, const std::string& label) -> Result<Json> {
    auto state = native.state(label);
    if (!state) return error_of(state);
    return field(*state);
  });
}

// Both coordinates are required. They are read as doubles, whose reader takes whole numbers too,
// so {"x":10,"y":20.5} is a valid point.
struct Point {
  double x;
  double y;
  static constexpr auto fields = std::tuple{field::required<double>("x"), field::required<double>("y")};
};

// Written out without `on_windows` because that wrapper has no place for arguments.
Result<Json> monitor_from_point(WindowCall& call, const Point& point) {
  auto native = require_native_windows(call.uses.loop);
  if (!native) return error_of(native);
  return to_json(monitor_at((*native)->monitors(), point.x, point.y));
}

Result<Json> current_monitor(NativeWindows& native, const std::string& label) {
  auto state = native.state(label);
  if (!state) return error_of(state);
  // Position and size come from the same reading of the state, so the rectangle is one the window
  // really had. The outer values are used, not the inner ones.
  return to_json(monitor_of(native.monitors(), {state->outer_position, state->outer_size}));
}

// The theme has a native call of its own and is not part of what `from_state` reads; the page gets
// it as a name.
Result<Json> window_theme(NativeWindows& native, const std::string& label) {
  auto theme = native.theme(label);
  if (!theme) return error_of(theme);
  return Json(theme_name(*theme));
}

// A window's theme, or none to follow the system's.
struct SetTheme {
  std::optional<std::string> label;
  std::optional<Theme> theme;
  static constexpr auto fields = std::tuple{field::optional<std::string>("label"), field::optional<Theme>("theme")};
};

// `on_window` reads nothing but a label, so this command has its own argument struct and repeats
// the wrapper's two steps: the check for native windows and the default label.
Result<Json> set_window_theme(WindowCall& call, const SetTheme& args) {
  auto native = require_native_windows(call.uses.loop);
  if (!native) return error_of(native);
  // An absent theme is passed on as it is, not replaced by a default, since none is itself a
  // setting.
  auto applied = (*native)->set_theme(args.label.value_or(call.invocation.caller.window_label), args.theme);
  if (!applied) return error_of(applied);
  return Json();
}

// Only failure is passed on; success is answered with null, so the page must ask `is_maximized` to
// learn the new state.
Result<Json> toggle_maximize(NativeWindows& native, const std::string& label) {
  auto toggled = native.toggle_maximize(label);
  if (!toggled) return error_of(toggled);
  return Json();
}

// Commands of other platforms' windows: nothing to tell here.
Result<Json> nothing_here(CommandCall&) { return Json(); }

}  // namespace

// Built on the first call and kept. The entries look up the native windows when they run, not when
// the table is built, so the table may be made before any window exists.
const CommandTable<WindowCall>& window_commands() {
  static const CommandTable<WindowCall> table{
      {"activity_name", nothing_here},
      {"scene_identifier", nothing_here},
      {"get_all_windows",
       on_windows([](NativeWindows& native, CommandCall&) { return Json(native.labels()); })},
      {"available_monitors", on_windows([](NativeWindows& native, CommandCall&) {
         // Made an array at once, so that no monitors gives []; a default JSON value would be
         // null.
         Json list = Json::array();
         for (const auto& monitor : native.monitors()) list.push_back(to_json(monitor));
         return list;
       })},
      {"primary_monitor", on_windows([](NativeWindows& native, CommandCall&) {
         // Chosen from a fresh list on each call, so a change of monitors needs no update here.
         return to_json(primary_monitor(native.monitors()));
       })},
      {"monitor_from_point", monitor_from_point},
      {"cursor_position",
       on_windows([](NativeWindows& native, CommandCall&) { return to_json(native.cursor_position()); })},
      {"theme", on_window(window_theme)},
      {"set_theme", set_window_theme},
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

}  // namespace kelvo::shell
