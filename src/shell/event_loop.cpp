#include "shell/event_loop.hpp"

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
      exit_code_ = code;
      first = true;
    }
  }
  // A later request while the loop is already ending is accepted; the first code stands.
  if (first) quit_impl();
  return true;
}

void EventLoop::guarded(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      if (failure_) return;
      failure_ = std::current_exception();
      exit_requested_ = true;
    }
    quit_impl();
  }
}

}  // namespace kelvo::shell
