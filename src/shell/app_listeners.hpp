#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/command_args.hpp"
#include "shell/webview_ref.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

// Application-level events the shell raises for page listeners (`plugin:app|register_listener`).
enum class AppEvent {
  ExitRequested,  // "exitRequested", {"code": n}: an exit through the loop is about to end the application
  ThemeChanged,   // "themeChanged", {"theme": "light" | "dark"}: the system's light or dark setting changed
};

// The event a page argument names.
template <>
struct ArgumentValue<AppEvent> {
  static Result<AppEvent> read(const nlohmann::json& value);
};

// The page listeners of application events. Safe from any thread; listeners are called outside the lock.
class AppListeners {
 public:
  using Deliver = std::function<void(const nlohmann::json& message)>;

  AppListeners() = default;
  AppListeners(const AppListeners&) = delete;
  AppListeners& operator=(const AppListeners&) = delete;
  // Stops waiting for an announced exit without going on with it.
  ~AppListeners();

  // Refused when the web view's pages hold as many as they may.
  Result<std::uint32_t> add(AppEvent event, WebviewRef owner, Deliver deliver);
  // False when the event has no listener of that id.
  bool remove(AppEvent event, std::uint32_t id);
  // Drops the listeners of every web view in the window, which has gone away.
  void drop_window(std::string_view window_label);
  // Drops the listeners the web view's documents added: they have been replaced.
  void drop_webview(std::string_view webview_label);

  // Sends {"event", "id", "payload"} to each listener of the event.
  void raise(AppEvent event, const nlohmann::json& payload);

  // Raises ExitRequested with `code`, then calls `proceed` once every listener that heard it has been removed
  // or its window is gone, or `grace` has passed, whichever comes first. Without listeners, `proceed` runs at
  // once on the calling thread; else on the thread that removes the last of them, or on a timer thread. Only
  // the first announcement counts; later ones are ignored.
  void announce_exit(int code, std::chrono::milliseconds grace, std::function<void()> proceed);

 private:
  struct Listener {
    AppEvent event;
    WebviewRef owner;
    Deliver deliver;
  };
  void drop_if(const std::function<bool(const WebviewRef& owner)>& gone);

  // Under the lock: hands back `proceed` when the last holder has just gone.
  std::function<void()> take_proceed_if_released();

  std::mutex mutex_;
  std::map<std::uint32_t, Listener> listeners_;
  std::uint32_t next_id_ = 1;

  bool exit_announced_ = false;
  std::set<std::uint32_t> exit_holders_;  // listeners the announced exit waits for
  std::function<void()> proceed_;         // set while the exit waits
  bool stopping_ = false;
  std::condition_variable exit_released_;
  std::thread exit_timer_;
};

}  // namespace kelvo::shell
