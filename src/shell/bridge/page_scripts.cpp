/*
 * Assembles the JavaScript given to web views from generated script texts. Both builders copy
 * their source, append a further script and only then put values over the placeholders, so a
 * placeholder is filled in whichever part holds it.
 */
#include "shell/bridge/page_scripts.hpp"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/invoke_request.hpp"

namespace kelvo::generated {
extern const std::string_view page_bridge_js;
extern const std::string_view frame_sandbox_js;
extern const std::string_view print_guard_js;
}  // namespace kelvo::generated

namespace kelvo::shell {
namespace {

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  // The search goes on behind the inserted value, so a value that contains the placeholder is not
  // expanded again and the loop ends.
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

// A JavaScript string literal: JSON's string syntax is valid JavaScript.
std::string js_string(std::string_view text) { return nlohmann::json(text).dump(); }

}  // namespace

std::string page_world_script(std::string_view invoke_key, std::string_view window_label,
                              std::string_view webview_label, std::span<const std::string> printing_origins) {
  std::string script(generated::page_bridge_js);
  // The break keeps a line comment at the end of the first script from swallowing the start of the
  // next.
  script += '\n';
  script += generated::print_guard_js;
  replace_all(script, "__KELVO_PRINTING_ORIGINS__",
              nlohmann::json(std::vector<std::string>(printing_origins.begin(), printing_origins.end())).dump());
  // The literal brings its own quotes: a label main goes in as "main", so the placeholder has to
  // stand unquoted in the script.
  replace_all(script, "__KELVO_INVOKE_KEY__", js_string(invoke_key));
  replace_all(script, "__KELVO_WINDOW_LABEL__", js_string(window_label));
  replace_all(script, "__KELVO_WEBVIEW_LABEL__", js_string(webview_label));
  return script;
}

std::string relay_script(std::string_view source) {
  std::string script(source);
  script += '\n';
  script += generated::frame_sandbox_js;
  replace_all(script, "__KELVO_CALL_BYTES__", std::to_string(page_limits::call_bytes));
  replace_all(script, "__KELVO_CALL_HEAD__", std::to_string(call_head_bytes));
  return script;
}

}  // namespace kelvo::shell
