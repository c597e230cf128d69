/*
 * Keeps listeners in one map under a mutex and delivers each emit in two steps. Matching listeners
 * are first copied out under the lock, then called without it, once the payload has been
 * serialised and its total size checked. Listeners leave by id, or in bulk by the window or web
 * view that owns them.
 */
#include "shell/event_bus.hpp"

#include <vector>

#include "shell/page_limits.hpp"

namespace kelvo::shell {

// Splices in the payload text already made for the emit, so only the event name is serialised for
// each listener, e.g. {"event":"saved","id":3,"payload":[1]}. Invalid UTF-8 in the name is
// replaced, where the default handler would throw.
std::string EventMessage::text() const {
  std::string text = R"({"event":)";
  text += nlohmann::json(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += R"(,"id":)" + std::to_string(id) + R"(,"payload":)";
  text.reserve(text.size() + payload_text.size() + 1);
  text += payload_text;
  text += '}';
  return text;
}

nlohmann::json EventMessage::json() const { return {{"event", event}, {"id", id}, {"payload", payload}}; }

Result<std::uint32_t> EventBus::listen(std::string event, ListenerAddress address, WebviewRef owner,
                                       Deliver deliver) {
  std::lock_guard lock(mutex_);
  // Listeners with an empty web view label, those of native code, are not limited.
  if (!owner.webview_label.empty() && held_by(listeners_, owner.webview_label) >= page_limits::listeners) {
    return fail(page_limits::too_many_text("listeners", page_limits::listeners));
  }
  const std::uint32_t id = next_id_++;
  listeners_.emplace(id, Listener{std::move(event), std::move(address), std::move(owner), std::move(deliver)});
  return id;
}

bool EventBus::unlisten(std::string_view event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto it = listeners_.find(id);
  // An id alone is not enough: with a different event name the listener stays.
  if (it == listeners_.end() || it->second.event != event) return false;
  listeners_.erase(it);
  return true;
}

Result<void> EventBus::emit(std::string_view event, const nlohmann::json& payload) {
  return deliver(event, payload, nullptr);
}

Result<void> EventBus::emit_to(const EventTarget& target, std::string_view event, const nlohmann::json& payload) {
  return deliver(event, payload, &target);
}

Result<void> EventBus::deliver(std::string_view event, const nlohmann::json& payload, const EventTarget* target) {
  // Copies keep a callable alive while it runs, even if it unlistens itself. A listener removed
  // after this point still receives the current message.
  std::vector<std::pair<std::uint32_t, Deliver>> receivers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, listener] : listeners_) {
      if (listener.event != event) continue;
      if (target != nullptr && !listener.address.answers_to(*target)) continue;
      receivers.emplace_back(id, listener.deliver);
    }
  }
  if (receivers.empty()) return {};
  const std::string payload_text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Dividing avoids an overflowing product, and there is at least one receiver here. With a limit
  // of 100 and 3 receivers, 33 bytes pass and 34 are refused.
  if (payload_text.size() > page_limits::emitted_bytes / receivers.size()) {
    return fail(page_limits::too_large_emit_text(payload_text.size(), receivers.size()));
  }
  // Outside the lock: a listener may listen, unlisten or emit in turn.
  for (const auto& [id, receive] : receivers) {
    receive(EventMessage{.event = event, .id = id, .payload = payload, .payload_text = payload_text});
  }
  return {};
}

void EventBus::drop_window(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const auto& entry) {
    const WebviewRef& owner = entry.second.owner;
    // The empty check keeps native listeners when the given label is empty too.
    return !owner.window_label.empty() && owner.window_label == window_label;
  });
}

void EventBus::drop_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const auto& entry) {
    const WebviewRef& owner = entry.second.owner;
    return !owner.webview_label.empty() && owner.webview_label == webview_label;
  });
}

std::size_t EventBus::listener_count() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

}  // namespace kelvo::shell
