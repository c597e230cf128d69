#pragma once

namespace kelvo::shell {

struct CommandCall;
template <class Call>
class CommandTable;

// `plugin:event|…`: the page's side of the event bus (App::events()).
[[nodiscard]] const CommandTable<CommandCall>& event_commands();

}  // namespace kelvo::shell
