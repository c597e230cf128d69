#include "shell/bridge/bridge.hpp"

#include "platform/free_memory.hpp"
#include "shell/bridge/invoke_request.hpp"
#include "shell/channel.hpp"
#include "shell/extension.hpp"
#include "shell/ui_thread.hpp"
#include "util/log_redaction.hpp"
#include "util/report.hpp"
#include "util/utf8.hpp"

namespace kelvo::shell {

void Bridge::report_dropped(std::string_view document_url, std::string_view malformation) {
  // Any page can have calls dropped at will: the lines are few a second, and the address the page chose is
  // cut short (after its secrets are gone, so no part of one remains).
  if (!dropped_reports_.admit(util::ReportThrottle::Clock::now())) return;
  if (const std::string suppressed = dropped_reports_.take_suppressed_record(); !suppressed.empty()) {
    util::report_error(suppressed);
  }
  const std::string clean_url = util::redact_log_text(document_url);
  std::string address(util::utf8_prefix(clean_url, page_limits::reported_address_bytes));
  if (address.size() < clean_url.size()) address += "…";
  if (malformation.empty()) {
    util::report_error("dropped a page call whose invoke key does not match this run's, from " + address);
  } else {
    util::report_error("dropped a malformed page call from " + address + ": " + std::string(malformation));
  }
}

void Bridge::handle(const WebviewRef& webview, const CallingDocument& document, std::string_view message,
                    std::function<void(std::string)> deliver) {
  handle_call(webview, document, message, std::move(deliver));
  // What a large call was read into is freed by now, and the text itself once the engine's handler has
  // returned: the allocator gives it back to the system then, so a page's large calls leave no lasting mark.
  if (message.size() >= page_limits::large_call_bytes) {
    ui_.loop().post([] { platform::give_back_free_memory(); });
  }
}

void Bridge::handle_call(const WebviewRef& webview, const CallingDocument& document, std::string_view message,
                         std::function<void(std::string)> deliver) {
  const std::string& document_url = document.url;
  // The key is checked before the arguments are read: a caller without it costs one linear pass over the
  // call's top level.
  auto request = read_invoke_head(message);
  if (!request) {
    report_dropped(document_url, request.error().message);
    return;
  }
  if (!key_.matches(request->key)) {
    report_dropped(document_url, {});
    return;
  }
  InvokeRequest ids;
  ids.callback = request->callback;
  ids.error = request->error;
  // The answer's text is made on the answering thread; the UI thread only hands it over.
  auto hand_over = [&ui = ui_, deliver = std::move(deliver)](std::string text, Responder::HeldUntilDelivered held) {
    ui.run([&ui, deliver, text = std::move(text), held = std::move(held)]() mutable {
      const bool large = text.size() >= page_limits::large_call_bytes;
      deliver(std::move(text));
      held.reset();
      // As after a large call: once the engine has its copy, what the answer was written in goes back.
      if (large) ui.loop().post([] { platform::give_back_free_memory(); });
    });
  };
  Responder responder(
      [hand_over, ids](bool ok, nlohmann::ordered_json value) { hand_over(invoke_response_text(ids, ok, value), {}); },
      [hand_over, ids](const Responder::ValueWriter& write_value, Responder::HeldUntilDelivered held) {
        hand_over(invoke_response_text_written(ids, write_value), std::move(held));
      },
      [hand_over, ids](std::span<const std::uint8_t> bytes, Responder::HeldUntilDelivered held) {
        hand_over(invoke_response_text_bytes(ids, bytes), std::move(held));
      });

  // Whatever the call makes that outlives it (listeners, channels, resources) belongs to this document.
  WebviewRef caller = webview;
  caller.document = document.id;
  // What the replaced document held has gone by the first call of the next: the allocator gives it back.
  if (document.main_frame && channels_.note_main_document(caller)) {
    ui_.loop().post([] { platform::give_back_free_memory(); });
  }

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
  // Only now are the arguments read: a call the gate refuses costs no more than its top level.
  if (auto read = read_invoke_arguments(message, *request); !read) {
    report_dropped(document_url, read.error().message);
    return;
  }
  if (request->refusal) {
    responder.reject(*request->refusal);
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
