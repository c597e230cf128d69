#include "shell/builtin/app_group.hpp"

#include "shell/application.hpp"
#include "shell/channel.hpp"
#include "shell/command_table.hpp"

namespace kelvo::shell {
namespace {

using Json = nlohmann::json;

struct RegisterListener {
  AppEvent event;
  Channel handler;
  static constexpr auto fields = std::tuple{field::required<AppEvent>("event"), field::required<Channel>("handler")};
};

Result<Json> register_listener(CommandCall& call, const RegisterListener& args) {
  auto id = call.app.app_listeners().add(args.event, call.invocation.caller,
                                         [sender = args.handler](const Json& message) { sender.send(message); });
  if (!id) return error_of(id);
  return *id;
}

struct RemoveListener {
  AppEvent event;
  std::uint32_t id;
  static constexpr auto fields = std::tuple{field::required<AppEvent>("event"), field::required<std::uint32_t>("id")};
};

Result<Json> remove_listener(CommandCall& call, const RemoveListener& args) {
  // Removing a listener that is already gone changes nothing and is no error.
  (void)call.app.app_listeners().remove(args.event, args.id);
  return nullptr;
}

}  // namespace

const CommandTable<>& app_commands() {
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

}  // namespace kelvo::shell
