/*
 * Keeps listeners for application events and lets them delay an exit. Announcing an exit records
 * the current exit listeners as holders, starts a timer and sends them the event; removing the
 * last holder, or the timer running out, lets the exit proceed. The pending callback is taken by
 * exchange under the mutex, so it runs at most once, and it is called with the mutex released.
 */
#include "shell/app_listeners.hpp"

#include <array>
#include <utility>
#include <vector>

#include "shell/page_limits.hpp"
#include "util/json_reader.hpp"

namespace kelvo::shell {
namespace {

// Indexed by the numeric value of AppEvent, so the order must match the enum.
constexpr std::array<std::string_view, 2> event_names = {"exitRequested", "themeChanged"};

}  // namespace

Result<AppEvent> ArgumentValue<AppEvent>::read(const nlohmann::json& value) {
  auto index = util::json_reader::read_variant(value, std::span<const std::string_view>(event_names));
  if (!index) return error_of(index);
  return static_cast<AppEvent>(*index);
}

AppListeners::~AppListeners() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // A pending exit is dropped, not run. The timer thread uses the members, so it must be joined
    // before they go.
    proceed_ = nullptr;
  }
  exit_released_.notify_all();
  if (exit_timer_.joinable()) exit_timer_.join();
}

Result<std::uint32_t> AppListeners::add(AppEvent event, WebviewRef owner, Deliver deliver) {
  std::lock_guard lock(mutex_);
  // Owners with an empty webview label are exempt from the limit.
  if (!owner.webview_label.empty() && held_by(listeners_, owner.webview_label) >= page_limits::listeners) {
    return fail(page_limits::too_many_text("listeners", page_limits::listeners));
  }
  const std::uint32_t id = next_id_++;
  listeners_.emplace(id, Listener{event, std::move(owner), std::move(deliver)});
  return id;
}

// Call with the mutex held; the caller runs the result after unlocking. The notification lets the
// timer thread end early.
std::function<void()> AppListeners::take_proceed_if_released() {
  if (!proceed_ || !exit_holders_.empty()) return nullptr;
  exit_released_.notify_all();
  return std::exchange(proceed_, nullptr);
}

bool AppListeners::remove(AppEvent event, std::uint32_t id) {
  std::function<void()> proceed;
  {
    std::lock_guard lock(mutex_);
    const auto it = listeners_.find(id);
    if (it == listeners_.end() || it->second.event != event) return false;
    listeners_.erase(it);
    exit_holders_.erase(id);
    proceed = take_proceed_if_released();
  }
  if (proceed) proceed();
  return true;
}

void AppListeners::drop_if(const std::function<bool(const WebviewRef& owner)>& gone) {
  std::function<void()> proceed;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const auto& entry) {
      if (!gone(entry.second.owner)) return false;
      exit_holders_.erase(entry.first);
      return true;
    });
    proceed = take_proceed_if_released();
  }
  if (proceed) proceed();
}

void AppListeners::drop_window(std::string_view window_label) {
  drop_if([&](const WebviewRef& owner) { return owner.window_label == window_label; });
}

void AppListeners::drop_webview(std::string_view webview_label) {
  drop_if([&](const WebviewRef& owner) { return owner.webview_label == webview_label; });
}

void AppListeners::raise(AppEvent event, const nlohmann::json& payload) {
  // Copies are called outside the lock, so a receiver may add or remove listeners; one removed
  // meanwhile can still get this event.
  std::vector<std::pair<std::uint32_t, Deliver>> receivers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, listener] : listeners_) {
      if (listener.event == event) receivers.emplace_back(id, listener.deliver);
    }
  }
  const std::string_view name = event_names.at(static_cast<std::size_t>(event));
  for (const auto& [id, receive] : receivers) receive({{"event", name}, {"id", id}, {"payload", payload}});
}

void AppListeners::announce_exit(int code, std::chrono::milliseconds grace, std::function<void()> proceed) {
  bool waits = false;
  {
    std::lock_guard lock(mutex_);
    // Later announcements return without calling their `proceed`.
    if (exit_announced_ || stopping_) return;
    exit_announced_ = true;
    for (const auto& [id, listener] : listeners_) {
      if (listener.event == AppEvent::ExitRequested) exit_holders_.insert(id);
    }
    waits = !exit_holders_.empty();
    if (waits) proceed_ = std::move(proceed);
  }
  if (!waits) {  // nobody listens: nothing to wait for
    proceed();
    return;
  }
  // The timer starts before the event goes out; if the receivers release every holder at once,
  // proceed_ is already empty and the thread ends without calling anything.
  exit_timer_ = std::thread([this, deadline = std::chrono::steady_clock::now() + grace] {
    std::function<void()> late;
    {
      std::unique_lock lock(mutex_);
      exit_released_.wait_until(lock, deadline, [this] { return stopping_ || !proceed_; });
      late = std::exchange(proceed_, nullptr);
    }
    if (late) late();
  });
  raise(AppEvent::ExitRequested, {{"code", code}});
}

}  // namespace kelvo::shell
