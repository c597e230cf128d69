#include "shell/bridge/bridge.hpp"

#include "permissions/access.hpp"
#include "permissions/origin.hpp"
#include "shell/app.hpp"
#include "shell/bridge/invoke_request.hpp"
#include "shell/builtin/channel_data_group.hpp"
#include "util/report.hpp"

namespace kelvo::shell {
namespace {

constexpr std::string_view extension_prefix = "plugin:";
// The shell serves its internal origin under this custom scheme (see the GTK web view).
constexpr std::string_view custom_schemes[] = {"kelvo"};

struct CommandName {
  std::string extension;
  std::string command;
};

// `plugin:<extension>|<command>[|...]`: the extension runs to the first bar, the command to the next.
CommandName split_command(std::string_view identifier) {
  identifier.remove_prefix(extension_prefix.size());
  const auto bar = identifier.find('|');
  if (bar == std::string_view::npos) return {std::string(identifier), {}};
  std::string_view command = identifier.substr(bar + 1);
  command = command.substr(0, command.find('|'));
  return {std::string(identifier.substr(0, bar)), std::string(command)};
}

}  // namespace

void Bridge::handle(const WebviewRef& caller, std::string_view document_url, std::string_view message,
                    std::function<void(std::string)> deliver) {
  auto request = parse_invoke_request(message);
  if (!request) {
    util::report_error("dropped a malformed page call from " + std::string(document_url) + ": " +
                       request.error().message);
    return;
  }
  if (!key_.matches(request->key)) {
    util::report_error("dropped a page call whose invoke key does not match this run's, from " +
                       std::string(document_url));
    return;
  }

  Responder responder([&app = app_, deliver = std::move(deliver), callback = request->callback,
                       error = request->error](bool ok, nlohmann::ordered_json value) {
    InvokeRequest ids;
    ids.callback = callback;
    ids.error = error;
    app.run_on_ui_thread([deliver, text = invoke_response_text(ids, ok, value)] { deliver(text); });
  });

  const std::string& identifier = request->cmd;
  const auto origin = permissions::origin_class(document_url, app_.context().config.build.dev_url, custom_schemes);
  permissions::KeptEntries access;
  bool gates_own_commands = false;
  {
    std::lock_guard lock(gate_mutex_);
    access = permissions::resolve_access(app_.context().permissions, identifier, caller.window_label,
                                         caller.webview_label, origin);
    gates_own_commands = app_.context().permissions.gates_own_commands();
  }

  const bool extension_call = identifier.starts_with(extension_prefix);
  auto [extension_name, command] = extension_call ? split_command(identifier) : CommandName{};
  const bool channel_fetch = extension_name == ChannelDataGroup::group_name && command == "fetch";
  const bool gated = extension_call || !origin.is_local() || gates_own_commands;
  if (gated && !channel_fetch && access.empty()) {
    responder.reject("Command " + identifier + " not allowed by ACL");
    return;
  }
  if (!extension_call) {
    responder.reject("Command " + identifier + " not found");
    return;
  }
  Extension* extension = app_.find_extension(extension_name);
  if (extension == nullptr) {
    responder.reject("plugin " + extension_name + " not found");
    return;
  }
  Invocation invocation{command, std::move(request->payload), caller, responder, std::move(access)};
  try {
    if (extension->invoke(app_, invocation) == CommandLookup::NotFound) {
      responder.reject("Command " + command + " not found");
    }
  } catch (const std::exception& e) {
    // A command that trips over its own arguments answers with the reason; it does not end the shell.
    responder.reject(e.what());
  }
}

}  // namespace kelvo::shell
