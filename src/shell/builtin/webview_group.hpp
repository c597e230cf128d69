#pragma once

namespace kelvo::shell {

struct NativeWindowsUses;
template <class Uses>
struct CallWith;
template <class Call>
class CommandTable;

// `plugin:webview|…`: the web views, where each sits in its window, and their developer tools. Commands
// take an optional `label`, the calling web view by default.
[[nodiscard]] const CommandTable<CallWith<NativeWindowsUses>>& webview_commands();

}  // namespace kelvo::shell
