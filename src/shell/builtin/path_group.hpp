#pragma once

namespace kelvo::shell {

struct CommandCall;
template <class Call>
class CommandTable;

// `plugin:path|…`: the user's well-known folders, and path text taken apart and put together with the
// platform's own rules (Windows rules on Windows, posix rules elsewhere).
[[nodiscard]] const CommandTable<CommandCall>& path_commands();

}  // namespace kelvo::shell
