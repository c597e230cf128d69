#include "shell/builtin/channel_data_group.hpp"

#include "shell/application.hpp"
#include "shell/command_table.hpp"

namespace kelvo::shell {
namespace {

Result<nlohmann::ordered_json> fetch(CommandCall& call) {
  const auto id = call.args.required_string("id");
  if (!id) return error_of(id);
  return call.app.channels().take(call.invocation.caller, *id);
}

const CommandTable<>& commands() {
  static const CommandTable<> table{
      {permissions::channel_fetch_command, fetch},
  };
  return table;
}

}  // namespace

CommandLookup ChannelDataGroup::invoke(App& app, Invocation& invocation) {
  return commands().invoke(CommandCall(app, invocation));
}

}  // namespace kelvo::shell
