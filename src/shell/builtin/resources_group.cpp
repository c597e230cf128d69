#include "shell/builtin/resources_group.hpp"

#include "shell/application.hpp"
#include "shell/command_args.hpp"

namespace kelvo::shell {

CommandLookup ResourcesGroup::invoke(App& app, Invocation& invocation) {
  if (invocation.command != "close") return CommandLookup::NotFound;
  const CommandArgs args(invocation.args, invocation.command);
  const auto rid = args.required_u32("rid");
  if (!rid) {
    invocation.responder.reject(rid.error().message);
    return CommandLookup::Found;
  }
  const auto closed = app.resources(invocation.caller).close(*rid);
  if (closed) {
    invocation.responder.resolve(nullptr);
  } else {
    invocation.responder.reject(closed.error().message);
  }
  return CommandLookup::Found;
}

}  // namespace kelvo::shell
