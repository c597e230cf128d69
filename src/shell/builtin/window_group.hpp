#pragma once

namespace kelvo::shell {

struct NativeWindowsUses;
template <class Uses>
struct CallWith;
template <class Call>
class CommandTable;

// `plugin:window|…`: what a window and the monitors look like now (positions, sizes, flags, title, theme),
// the maximise toggle and the window's light or dark theme. Every command takes an optional `label`, the
// calling window by default.
[[nodiscard]] const CommandTable<CallWith<NativeWindowsUses>>& window_commands();

}  // namespace kelvo::shell
