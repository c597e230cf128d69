#include "shell/builtin/app_group.hpp"

#include "shell/application.hpp"
#include "shell/channel.hpp"
#include "shell/command_args.hpp"

namespace kelvo::shell {
namespace {

Result<AppEvent> app_event(const CommandArgs& args) {
  const auto value = args.required("event");
  if (!value) return error_of(value);
  auto event = read_app_event(**value);
  if (!event) return fail(args.error("event", event.error().message));
  return event;
}

Result<nlohmann::json> register_listener(App& app, const Invocation& invocation, const CommandArgs& args) {
  auto event = app_event(args);
  if (!event) return error_of(event);
  const auto reference = args.required("handler");
  if (!reference) return error_of(reference);
  auto channel = Channel::from_argument(app, invocation.caller, **reference);
  if (!channel) return fail(args.error("handler", channel.error().message));
  return app.app_listeners().add(*event, invocation.caller,
                                 [sender = *channel](const nlohmann::json& message) { sender.send(message); });
}

Result<nlohmann::json> remove_listener(App& app, const CommandArgs& args) {
  auto event = app_event(args);
  if (!event) return error_of(event);
  auto id = args.required_u32("id");
  if (!id) return error_of(id);
  // Removing a listener that is already gone changes nothing and is no error.
  (void)app.app_listeners().remove(*event, *id);
  return nullptr;
}

}  // namespace

CommandLookup AppGroup::invoke(App& app, Invocation& invocation) {
  const auto& context = app.context();
  const std::string& command = invocation.command;
  if (command == "name") {
    invocation.responder.resolve(context.package_info.name);
  } else if (command == "version") {
    invocation.responder.resolve(context.package_info.version.to_string());
  } else if (command == "identifier") {
    invocation.responder.resolve(context.config.identifier);
  } else if (command == "vorle_version") {
    invocation.responder.resolve(std::string(config::shell_version));
  } else if (command == "bundle_type") {
    invocation.responder.resolve(std::string(config::bundle_type));
  } else if (command == "supports_multiple_windows") {
    invocation.responder.resolve(true);
  } else if (command == "register_listener") {
    invocation.responder.settle(register_listener(app, invocation, CommandArgs(invocation.args, command)));
  } else if (command == "remove_listener") {
    invocation.responder.settle(remove_listener(app, CommandArgs(invocation.args, command)));
  } else {
    return CommandLookup::NotFound;
  }
  return CommandLookup::Found;
}

}  // namespace kelvo::shell
