/*
 * Turns a web message event into two owned strings, its source and its text, or into nothing when
 * either cannot be had.
 */
#include "shell/win32/webview2_message.hpp"

#include "platform/wide_text.hpp"

namespace kelvo::shell {
namespace {

// Takes over a text the runtime allocated for the caller.
std::optional<std::string> take_co_string(HRESULT result, LPWSTR text) {
  if (FAILED(result) || text == nullptr) {
    // A failed call may leave the pointer null, which CoTaskMemFree accepts.
    CoTaskMemFree(text);
    return std::nullopt;
  }
  std::string value = platform::narrow(text);
  CoTaskMemFree(text);
  return value;
}

}  // namespace

std::optional<WebMessage> read_web_message(ICoreWebView2WebMessageReceivedEventArgs* arguments) {
  if (arguments == nullptr) return std::nullopt;
  LPWSTR source = nullptr;
  const HRESULT sourced = arguments->get_Source(&source);
  auto document = take_co_string(sourced, source);
  if (!document || document->empty()) return std::nullopt;
  LPWSTR message = nullptr;
  const HRESULT read = arguments->TryGetWebMessageAsString(&message);
  auto text = take_co_string(read, message);
  // Reading fails here when the page posted something other than a string; an empty string still
  // counts as a message, unlike an empty source.
  if (!text) return std::nullopt;
  return WebMessage{std::move(*document), std::move(*text)};
}

}  // namespace kelvo::shell
