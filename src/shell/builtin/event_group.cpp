#include "shell/builtin/event_group.hpp"

#include "shell/application.hpp"
#include "shell/channel.hpp"
#include "shell/command_args.hpp"

namespace kelvo::shell {
namespace {

Result<std::string> event_name(const CommandArgs& args) {
  auto event = args.required_string("event");
  if (!event) return event;
  if (auto checked = check_event_name(*event); !checked) return fail(args.error("event", checked.error().message));
  return event;
}

Result<nlohmann::json> listen(App& app, const Invocation& invocation, const CommandArgs& args) {
  auto event = event_name(args);
  if (!event) return error_of(event);
  ListenerAddress address = ListenerAddress::of(invocation.caller);
  if (const auto* target = args.optional("target")) {
    auto named = EventTarget::from_json(*target);
    if (!named) return fail(args.error("target", named.error().message));
    address = ListenerAddress::named(*named);
  }
  const auto reference = args.required("handler");
  if (!reference) return error_of(reference);
  auto channel = Channel::from_argument(app, invocation.caller, **reference);
  if (!channel) return fail(args.error("handler", channel.error().message));
  return app.events().listen(std::move(*event), std::move(address), invocation.caller,
                             [sender = *channel](const nlohmann::json& message) { sender.send(message); });
}

Result<nlohmann::json> run(App& app, const Invocation& invocation, const CommandArgs& args) {
  const std::string& command = invocation.command;
  if (command == "listen") return listen(app, invocation, args);
  auto event = event_name(args);
  if (!event) return error_of(event);
  if (command == "unlisten") {
    auto id = args.required_u32("eventId");
    if (!id) return error_of(id);
    // Removing a listener that is already gone changes nothing and is no error.
    (void)app.events().unlisten(*event, *id);
    return nullptr;
  }
  const nlohmann::json* payload = args.optional("payload");
  const nlohmann::json none;
  if (command == "emit") {
    app.events().emit(*event, payload ? *payload : none);
    return nullptr;
  }
  auto target_value = args.required("target");
  if (!target_value) return error_of(target_value);
  auto target = EventTarget::from_json(**target_value);
  if (!target) return fail(args.error("target", target.error().message));
  app.events().emit_to(*target, *event, payload ? *payload : none);
  return nullptr;
}

}  // namespace

CommandLookup EventGroup::invoke(App& app, Invocation& invocation) {
  const std::string& command = invocation.command;
  if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to") {
    return CommandLookup::NotFound;
  }
  const CommandArgs args(invocation.args, command);
  auto result = run(app, invocation, args);
  invocation.responder.settle(std::move(result));
  return CommandLookup::Found;
}

}  // namespace kelvo::shell
