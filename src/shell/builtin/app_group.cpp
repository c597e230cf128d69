#include "shell/builtin/app_group.hpp"

#include "shell/application.hpp"
#include "shell/channel.hpp"
#include "shell/command_table.hpp"

namespace kelvo::shell {
namespace {

using Json = nlohmann::json;

Result<AppEvent> app_event(const CommandArgs& args) {
  const auto value = args.required("event");
  if (!value) return error_of(value);
  auto event = read_app_event(**value);
  if (!event) return fail(args.error("event", event.error().message));
  return event;
}

Result<Json> register_listener(CommandCall& call) {
  auto event = app_event(call.args);
  if (!event) return error_of(event);
  auto channel = call.channel("handler");
  if (!channel) return error_of(channel);
  auto id = call.app.app_listeners().add(*event, call.invocation.caller,
                                         [sender = *channel](const Json& message) { sender.send(message); });
  if (!id) return error_of(id);
  return *id;
}

Result<Json> remove_listener(CommandCall& call) {
  auto event = app_event(call.args);
  if (!event) return error_of(event);
  auto id = call.args.required_u32("id");
  if (!id) return error_of(id);
  // Removing a listener that is already gone changes nothing and is no error.
  (void)call.app.app_listeners().remove(*event, *id);
  return nullptr;
}

const CommandTable<>& commands() {
  static const CommandTable<> table{
      {"name", [](CommandCall& call) -> Result<Json> { return call.app.context().package_info.name; }},
      {"version",
       [](CommandCall& call) -> Result<Json> { return call.app.context().package_info.version.to_string(); }},
      {"identifier", [](CommandCall& call) -> Result<Json> { return call.app.context().config.identifier; }},
      {"vorle_version", [](CommandCall&) -> Result<Json> { return std::string(config::shell_version); }},
      {"bundle_type", [](CommandCall&) -> Result<Json> { return std::string(config::bundle_type); }},
      {"supports_multiple_windows", [](CommandCall&) -> Result<Json> { return true; }},
      {"register_listener", register_listener},
      {"remove_listener", remove_listener},
  };
  return table;
}

}  // namespace

CommandLookup AppGroup::invoke(App& app, Invocation& invocation) {
  return commands().invoke(CommandCall(app, invocation));
}

std::vector<std::string_view> AppGroup::command_names() { return commands().names(); }

}  // namespace kelvo::shell
