#pragma once

namespace kelvo::shell {

struct CommandCall;
template <class Call>
class CommandTable;

// `plugin:resources|close`: the page lets go of a native object it holds by resource id, whatever its kind.
[[nodiscard]] const CommandTable<CommandCall>& resources_commands();

}  // namespace kelvo::shell
