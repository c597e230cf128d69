#include "shell/builtin/event_group.hpp"

#include "shell/application.hpp"
#include "shell/channel.hpp"
#include "shell/command_table.hpp"

namespace kelvo::shell {
namespace {

using Json = nlohmann::json;

Result<std::string> event_name(const CommandArgs& args) {
  auto event = args.required_string("event");
  if (!event) return event;
  if (auto checked = check_event_name(*event); !checked) return fail(args.error("event", checked.error().message));
  return event;
}

Result<Json> listen(CommandCall& call) {
  auto event = event_name(call.args);
  if (!event) return error_of(event);
  ListenerAddress address = ListenerAddress::of(call.invocation.caller);
  if (const auto* target = call.args.optional("target")) {
    auto named = EventTarget::from_json(*target);
    if (!named) return fail(call.args.error("target", named.error().message));
    address = ListenerAddress::named(*named);
  }
  auto channel = call.channel("handler");
  if (!channel) return error_of(channel);
  auto id = call.app.events().listen(std::move(*event), std::move(address), call.invocation.caller,
                                     [sender = *channel](const Json& message) { sender.send(message); });
  if (!id) return error_of(id);
  return *id;
}

Result<Json> unlisten(CommandCall& call) {
  auto event = event_name(call.args);
  if (!event) return error_of(event);
  auto id = call.args.required_u32("eventId");
  if (!id) return error_of(id);
  // Removing a listener that is already gone changes nothing and is no error.
  (void)call.app.events().unlisten(*event, *id);
  return nullptr;
}

// The `payload` of an emitted event: null when there is none.
const Json& payload(const CommandCall& call) {
  static const Json none;
  const Json* given = call.args.optional("payload");
  return given != nullptr ? *given : none;
}

Result<Json> emit(CommandCall& call) {
  auto event = event_name(call.args);
  if (!event) return error_of(event);
  call.app.events().emit(*event, payload(call));
  return nullptr;
}

Result<Json> emit_to(CommandCall& call) {
  auto event = event_name(call.args);
  if (!event) return error_of(event);
  auto target_value = call.args.required("target");
  if (!target_value) return error_of(target_value);
  auto target = EventTarget::from_json(**target_value);
  if (!target) return fail(call.args.error("target", target.error().message));
  call.app.events().emit_to(*target, *event, payload(call));
  return nullptr;
}

const CommandTable<>& commands() {
  static const CommandTable<> table{
      {"listen", listen},
      {"unlisten", unlisten},
      {"emit", emit},
      {"emit_to", emit_to},
  };
  return table;
}

}  // namespace

CommandLookup EventGroup::invoke(App& app, Invocation& invocation) {
  return commands().invoke(CommandCall(app, invocation));
}

std::vector<std::string_view> EventGroup::command_names() { return commands().names(); }

}  // namespace kelvo::shell
