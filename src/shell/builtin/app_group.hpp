#pragma once

namespace kelvo::shell {

struct CommandCall;
template <class Call>
class CommandTable;

// `plugin:app|…`: what the page may read about the application, and its listeners of application events.
[[nodiscard]] const CommandTable<CommandCall>& app_commands();

}  // namespace kelvo::shell
