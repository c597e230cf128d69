#include "shell/bridge/bridge.hpp"

#include "shell/bridge/invoke_request.hpp"
#include "shell/channel.hpp"
#include "shell/extension.hpp"
#include "shell/ui_thread.hpp"
#include "util/report.hpp"

namespace kelvo::shell {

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

  InvokeRequest ids;
  ids.callback = request->callback;
  ids.error = request->error;
  // The answer's text is made on the answering thread; the UI thread only hands it over.
  auto hand_over = [&ui = ui_, deliver = std::move(deliver)](std::string text, Responder::HeldUntilDelivered held) {
    ui.run([deliver, text = std::move(text), held = std::move(held)]() mutable {
      deliver(std::move(text));
      held.reset();
    });
  };
  Responder responder(
      [hand_over, ids](bool ok, nlohmann::ordered_json value) { hand_over(invoke_response_text(ids, ok, value), {}); },
      [hand_over, ids](const Responder::ValueWriter& write_value, Responder::HeldUntilDelivered held) {
        hand_over(invoke_response_text_written(ids, write_value), std::move(held));
      });

  // Whatever the call makes that outlives it (listeners, channels, resources) belongs to this document.
  WebviewRef caller = webview;
  caller.document = document.id;
  if (document.main_frame) channels_.note_main_document(caller);

  if (request->refusal) {
    responder.reject(*request->refusal);
    return;
  }

  const std::string& identifier = request->cmd;
  auto verdict = gate_.decide({.window_label = caller.window_label,
                               .webview_label = caller.webview_label,
                               .document_url = document_url,
                               .security_origin = document.origin,
                               .ancestor_origins = document.ancestor_origins},
                              identifier);
  if (!verdict) {
    responder.reject(std::move(verdict.error()));
    return;
  }
  if (!verdict->extension_command) {
    responder.reject("Command " + identifier + " not found");
    return;
  }
  auto& [extension_name, command] = *verdict->extension_command;
  Invocation invocation{command, std::move(request->payload), caller, responder, std::move(verdict->entries)};
  try {
    switch (commands_.run(extension_name, invocation)) {
      case CommandRunner::Outcome::Ran:
        break;
      case CommandRunner::Outcome::NoExtension:
        responder.reject("plugin " + extension_name + " not found");
        break;
      case CommandRunner::Outcome::NoCommand:
        responder.reject("Command " + command + " not found");
        break;
    }
  } catch (const std::exception& e) {
    // A command that trips over its own arguments answers with the reason; it does not end the shell.
    responder.reject(e.what());
  }
}

}  // namespace kelvo::shell
