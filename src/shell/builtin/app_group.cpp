#include "shell/builtin/app_group.hpp"

#include "shell/app.hpp"

namespace kelvo::shell {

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
  } else {
    return CommandLookup::NotFound;
  }
  return CommandLookup::Found;
}

}  // namespace kelvo::shell
