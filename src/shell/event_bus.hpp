#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/event_target.hpp"
#include "shell/webview_ref.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

// One event as one listener receives it. The payload's JSON text is made once for each emit and shared by
// all the listeners it reaches.
struct EventMessage {
  std::string_view event;
  std::uint32_t id = 0;
  const nlohmann::json& payload;
  const std::string& payload_text;

  // {"event": …, "id": …, "payload": …} as JSON text, and as JSON.
  [[nodiscard]] std::string text() const;
  [[nodiscard]] nlohmann::json json() const;
};

// Named events between pages and native code. Every listener receives {"event", "id", "payload"} for each
// event of its name addressed to it: `emit` reaches every listener, `emit_to` those whose address answers to
// the target. Safe from any thread; listeners are called outside the bus's lock, in listening order.
class EventBus {
 public:
  // Receives one message; a page listener's is its channel's send, which may be called from any thread.
  using Deliver = std::function<void(const EventMessage& message)>;

  // Adds a listener owned by `owner` (a web view; empty labels for native code) and returns its event id;
  // refused when the web view's pages hold as many as they may.
  Result<std::uint32_t> listen(std::string event, ListenerAddress address, WebviewRef owner, Deliver deliver);
  // Removes the listener; false when the event has no listener of that id.
  bool unlisten(std::string_view event, std::uint32_t id);

  // Refused, reaching nobody, when the payload's text times the listeners it would reach is more than a
  // page may have queued by one emit.
  Result<void> emit(std::string_view event, const nlohmann::json& payload);
  Result<void> emit_to(const EventTarget& target, std::string_view event, const nlohmann::json& payload);

  // Drops the listeners of every web view in the window, which has gone away.
  void drop_window(std::string_view window_label);
  // Drops the listeners the web view's documents added: they have been replaced.
  void drop_webview(std::string_view webview_label);

  [[nodiscard]] std::size_t listener_count() const;

 private:
  struct Listener {
    std::string event;
    ListenerAddress address;
    WebviewRef owner;
    Deliver deliver;
  };

  Result<void> deliver(std::string_view event, const nlohmann::json& payload, const EventTarget* target);

  mutable std::mutex mutex_;
  std::map<std::uint32_t, Listener> listeners_;  // by event id, which grows: map order is listening order
  std::uint32_t next_id_ = 1;
};

}  // namespace kelvo::shell
