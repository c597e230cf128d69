#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "permissions/gate.hpp"
#include "shell/bridge/invoke_key.hpp"
#include "shell/event_loop.hpp"
#include "shell/webview_ref.hpp"

namespace kelvo::shell {

class App;

// Takes page calls from the web views: checks the invoke key, asks the gate and hands admitted calls to
// their extension.
class Bridge {
 public:
  Bridge(App& app, InvokeKey key);

  [[nodiscard]] const InvokeKey& key() const { return key_; }

  // One message from a document of a web view (UI thread). `deliver` hands the answer's text to that
  // document; it is never called for a call that is dropped.
  void handle(const WebviewRef& webview, const CallingDocument& document, std::string_view message,
              std::function<void(std::string)> deliver);

 private:
  App& app_;
  InvokeKey key_;
  permissions::Gate gate_;
};

}  // namespace kelvo::shell
