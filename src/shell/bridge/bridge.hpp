#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "permissions/gate.hpp"
#include "shell/bridge/invoke_key.hpp"
#include "shell/event_loop.hpp"
#include "shell/page_limits.hpp"
#include "shell/webview_ref.hpp"
#include "util/report_throttle.hpp"

namespace kelvo::shell {

class ChannelHub;
class CommandRunner;
class UiThread;

// Takes page calls from the web views: checks the invoke key, asks the gate and hands admitted calls to
// their extension. Answers go back on the UI thread.
class Bridge {
 public:
  // The gate decides from `config` and `permissions`, which outlive the bridge.
  Bridge(InvokeKey key, const config::AppConfig& config, const permissions::PermissionSet& permissions, UiThread& ui,
         ChannelHub& channels, CommandRunner& commands)
      : key_(std::move(key)), gate_(config, permissions), ui_(ui), channels_(channels), commands_(commands) {}

  [[nodiscard]] const InvokeKey& key() const { return key_; }

  // One message from a document of a web view (UI thread). `deliver` hands the answer's text to that
  // document; it is never called for a call that is dropped.
  void handle(const WebviewRef& webview, const CallingDocument& document, std::string_view message,
              std::function<void(std::string)> deliver);

 private:
  void handle_call(const WebviewRef& webview, const CallingDocument& document, std::string_view message,
                   std::function<void(std::string)> deliver);
  // One line for a dropped call; `malformation` says what was wrong, empty for a key that does not match.
  void report_dropped(std::string_view document_url, std::string_view malformation);

  InvokeKey key_;
  permissions::Gate gate_;
  UiThread& ui_;
  ChannelHub& channels_;
  CommandRunner& commands_;
  util::ReportThrottle dropped_reports_{page_limits::dropped_call_reports_per_second};
};

}  // namespace kelvo::shell
