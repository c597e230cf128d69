#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/bridge/invoke_key.hpp"
#include "shell/event_loop.hpp"
#include "shell/webview_ref.hpp"

namespace kelvo::shell {

class App;

// Takes page calls from the web views: checks who sent them and hands them to their extension.
class Bridge {
 public:
  Bridge(App& app, InvokeKey key) : app_(app), key_(std::move(key)) {}
  Bridge(Bridge&& other) noexcept : app_(other.app_), key_(std::move(other.key_)) {}

  [[nodiscard]] const InvokeKey& key() const { return key_; }

  // One message from a document of a web view (UI thread). `deliver` hands the answer's text to that
  // document; it is never called for a call that is dropped.
  void handle(const WebviewRef& webview, const CallingDocument& document, std::string_view message,
              std::function<void(std::string)> deliver);

 private:
  App& app_;
  InvokeKey key_;
  std::mutex gate_mutex_;  // held for the access decision only, never while a command runs
};

}  // namespace kelvo::shell
