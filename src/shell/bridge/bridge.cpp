#include "shell/bridge/bridge.hpp"

#include "main_window.hpp"
#include "permissions/access.hpp"
#include "permissions/origin.hpp"
#include "shell/app.hpp"
#include "shell/bridge/invoke_request.hpp"
#include "shell/builtin/channel_data_group.hpp"
#include "util/report.hpp"

namespace kelvo::shell {
namespace {

constexpr std::string_view extension_prefix = "plugin:";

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

// The internal origin as the caller's window serves it (its `useHttpsScheme` picks the scheme on WebView2).
util::Url internal_origin_of(const config::AppConfig& config, std::string_view window_label) {
  for (const auto& window : config.windows) {
    if (window.label == window_label) return internal_origin(window.use_https_scheme);
  }
  return internal_origin(false);
}

}  // namespace

void Bridge::handle(const WebviewRef& webview, const CallingDocument& document, std::string_view message,
                    std::function<void(std::string)> deliver) {
  const std::string& document_url = document.url;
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

  // Whatever the call makes that outlives it (listeners, channels, resources) belongs to this document.
  WebviewRef caller = webview;
  caller.document = document.id;
  if (document.main_frame) app_.channels().note_main_document(caller);

  if (request->refusal) {
    responder.reject(*request->refusal);
    return;
  }

  const std::string& identifier = request->cmd;
  const auto& config = app_.context().config;
  const auto origin = permissions::origin_class(document_url, document.origin, config.build.dev_url,
                                                internal_origin_of(config, caller.window_label));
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
