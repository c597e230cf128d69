#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>

#include "config.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

// The UI thread's loop. Backends implement the *_impl hooks; the rules (exit codes, what happens to an
// exception escaping a handler) live here.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs until an exit; on_ready runs once the loop is running. Returns the exit code: 0 when the last
  // window closed, the requested code otherwise. An exception that escaped a handler is rethrown here,
  // after the loop and its windows are torn down.
  int run(std::function<void()> on_ready);

  // Ends the loop with `code`. False when the loop is not running (never started or already ended).
  bool request_exit(int code);

  // Queues `task` to run on the UI thread. Safe from any thread.
  virtual void post(std::function<void()> task) = 0;

  // Creates a native window (UI thread only). Closing the last one ends the loop with 0.
  [[nodiscard]] virtual Result<void> create_window(const config::WindowConfig& window,
                                                   const config::Icon& default_icon) = 0;

 protected:
  EventLoop() = default;

  virtual void run_impl(std::function<void()> on_ready) = 0;
  virtual void quit_impl() = 0;

  // Every handler a backend runs goes through here, so a C++ exception never unwinds through the
  // toolkit's C frames: it ends the loop instead and is rethrown by run().
  void guarded(const std::function<void()>& handler) noexcept;

  // Backends call this when their last window is gone.
  void on_last_window_closed() { request_exit(0); }

 private:
  std::atomic<bool> running_ = false;
  std::mutex mutex_;
  bool exit_requested_ = false;
  int exit_code_ = 0;
  std::exception_ptr failure_;
};

}  // namespace kelvo::shell
