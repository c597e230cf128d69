#include "shell/builtin/channel_data_group.hpp"

#include "shell/application.hpp"
#include "shell/command_args.hpp"

namespace kelvo::shell {

CommandLookup ChannelDataGroup::invoke(App& app, Invocation& invocation) {
  if (invocation.command != "fetch") return CommandLookup::NotFound;
  const auto id = CommandArgs(invocation.args, "fetch").required_string("id");
  if (!id) {
    invocation.responder.reject(id.error().message);
    return CommandLookup::Found;
  }
  auto data = app.channels().take(invocation.caller, *id);
  invocation.responder.settle(std::move(data));
  return CommandLookup::Found;
}

}  // namespace kelvo::shell
