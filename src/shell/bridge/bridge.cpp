#include "shell/bridge/bridge.hpp"

#include "shell/app.hpp"
#include "shell/bridge/invoke_request.hpp"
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
                       error = request->error](bool ok, nlohmann::json value) {
    InvokeRequest ids;
    ids.callback = callback;
    ids.error = error;
    app.run_on_ui_thread([deliver, text = invoke_response_text(ids, ok, value)] { deliver(text); });
  });

  const std::string& identifier = request->cmd;
  if (!identifier.starts_with(extension_prefix)) {
    responder.reject("Command " + identifier + " not found");
    return;
  }
  auto [extension_name, command] = split_command(identifier);
  Extension* extension = app_.find_extension(extension_name);
  if (extension == nullptr) {
    responder.reject("plugin " + extension_name + " not found");
    return;
  }
  Invocation invocation{command, std::move(request->payload), caller, responder};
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
