#pragma once

namespace kelvo::shell {

struct CommandCall;
template <class Call>
class CommandTable;

// `plugin:__channel__|fetch`: the page collects a large channel message with it. Open to every page.
[[nodiscard]] const CommandTable<CommandCall>& channel_data_commands();

}  // namespace kelvo::shell
