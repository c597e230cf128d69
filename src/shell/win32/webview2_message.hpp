#pragma once

// A page call as the WebView2 runtime delivers it.

#include <windows.h>

#include <WebView2.h>

#include <optional>
#include <string>

namespace kelvo::shell {

// The sending document's address as the runtime reports it (page scripts cannot choose it) and the
// message text, both UTF-8. Messages that are not text, or whose sender the runtime cannot name, are
// none: the bridge never sees them.
struct WebMessage {
  std::string document;
  std::string text;
};

std::optional<WebMessage> read_web_message(ICoreWebView2WebMessageReceivedEventArgs* arguments);

}  // namespace kelvo::shell
