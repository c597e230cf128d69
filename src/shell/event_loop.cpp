/*
 * Runs the rules around a backend's loop: how it ends, with which code, and what happens to
 * windows and exceptions. Exits meet in a flag and code under the mutex, where the first request
 * wins, and quit_impl is called with the mutex released. An exception caught in a handler is
 * stored and leaves through run.
 */
#include "shell/event_loop.hpp"

#include "shell/startup_phases.hpp"
#include <utility>

namespace kelvo::shell {

int EventLoop::run(std::function<void()> on_ready) {
  running_ = true;
  run_impl([this, on_ready = std::move(on_ready)] { guarded(on_ready); });
  running_ = false;
  std::lock_guard lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
  return exit_code_;
}

bool EventLoop::request_exit(int code) {
  if (!running_) return false;
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    if (!exit_requested_) {
      exit_requested_ = true;
      // A reserved code beats the one given: after reserving 3, the last window's request_exit(0)
      // still ends with 3.
      exit_code_ = reserved_exit_code_.value_or(code);
      first = true;
    }
  }
  // A later request while the loop is already ending is accepted; the first code stands.
  if (first) quit_impl();
  return true;
}

void EventLoop::leave_modal() {
  if (--modal_depth_ > 0) return;
  // Only the outermost leave gets here. The list is emptied before its tasks are posted.
  for (auto& task : std::exchange(after_modal_, {})) post(std::move(task));
}

void EventLoop::post_outside_modal(std::function<void()> task) {
  if (inside_modal()) {
    after_modal_.push_back(std::move(task));
  } else {
    post(std::move(task));
  }
}

void EventLoop::reserve_exit_code(int code) {
  std::lock_guard lock(mutex_);
  if (!reserved_exit_code_ && !exit_requested_) reserved_exit_code_ = code;
}

Result<void> EventLoop::create_window(const config::WindowConfig& window, WebviewSetup setup) {
  // Checked before the backend is asked, so a duplicate label creates no native window.
  if (auto free = windows_.check_free(window.label); !free) return free;
  auto native = create_native_window(window, std::move(setup));
  if (!native) return error_of(native);
  show_native_window(windows_.add(window.label, std::move(*native)), window);
  if (window.visible) mark_startup_phase(StartupPhase::WindowShown);
  return {};
}

void EventLoop::window_destroyed(std::string_view window_label) {
  // Windows that never made it into the registry (a failed creation) and those destroyed while the loop
  // tears down do not count.
  if (!windows_.remove(window_label)) return;
  if (observer_.window_destroyed) observer_.window_destroyed(window_label);
  // Tested after the observer has run, so a window it opens in answer keeps the loop going.
  if (windows_.empty() && !tearing_down_) request_exit(0);
}

void EventLoop::session_ends() {
  if (observer_.session_ending) observer_.session_ending();
  pump_until_exit(session_end_limit);
  // Stays 0 if the time limit passes without an exit request.
  int code = 0;
  {
    std::lock_guard lock(mutex_);
    if (exit_requested_) code = exit_code_;
  }
  if (observer_.session_ended) observer_.session_ended(code);
}

WindowRegistry::Records EventLoop::take_windows_for_teardown() {
  tearing_down_ = true;
  return windows_.take_all();
}

void EventLoop::guarded(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      // The first exception is kept and later ones are dropped. Setting the exit flag stops a
      // later request_exit from quitting again.
      if (failure_) return;
      failure_ = std::current_exception();
      exit_requested_ = true;
    }
    quit_impl();
  }
}

}  // namespace kelvo::shell
