/*
 * Answers page commands about the application: some return its name, version, identifier or build
 * constants, the others add and remove listeners of application events. The table picks the
 * handler, and what a handler needs of the application comes through `call.uses`. Registering
 * answers with an id, and the page must give that id back together with the same event to remove
 * the listener.
 */
#include "shell/builtin/app_group.hpp"

#include "shell/app_listeners.hpp"
#include "shell/channel.hpp"
#include "shell/command_table.hpp"

namespace kelvo::shell {
namespace {

using Json = nlohmann::json;
using AppCall = CallWith<AppGroupUses>;

struct RegisterListener {
  AppEvent event;
  Channel handler;
  static constexpr auto fields = std::tuple{field::required<AppEvent>("event"), field::required<Channel>("handler")};
};

Result<Json> register_listener(AppCall& call, const RegisterListener& args) {
  // The callback owns a copy of the channel, because `args` belongs to this call while events
  // arrive after it has ended.
  auto id = call.uses.listeners.add(args.event, call.invocation.caller,
                                    [sender = args.handler](const Json& message) { sender.send(message); });
  if (!id) return error_of(id);
  return *id;
}

struct RemoveListener {
  AppEvent event;
  std::uint32_t id;
  static constexpr auto fields = std::tuple{field::required<AppEvent>("event"), field::required<std::uint32_t>("id")};
};

Result<Json> remove_listener(AppCall& call, const RemoveListener& args) {
  // Removing a listener that is already gone changes nothing and is no error.
  (void)call.uses.listeners.remove(args.event, args.id);
  return nullptr;
}

}  // namespace

const CommandTable<AppCall>& app_commands() {
  // Built on the first call and shared from then on, so the returned reference stays valid.
  static const CommandTable<AppCall> table{
      {"name", [](AppCall& call) -> Result<Json> { return call.uses.package.name; }},
      {"version", [](AppCall& call) -> Result<Json> { return call.uses.package.version.to_string(); }},
      {"identifier", [](AppCall& call) -> Result<Json> { return call.uses.identifier; }},
      {"vorle_version", [](CommandCall&) -> Result<Json> { return std::string(config::shell_version); }},
      {"bundle_type", [](CommandCall&) -> Result<Json> { return std::string(config::bundle_type); }},
      {"supports_multiple_windows", [](CommandCall&) -> Result<Json> { return true; }},
      {"register_listener", register_listener},
      {"remove_listener", remove_listener},
  };
  return table;
}

}  // namespace kelvo::shell
