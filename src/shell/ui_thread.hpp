#pragma once

#include <functional>
#include <thread>
#include <utility>

#include "shell/event_loop.hpp"

namespace kelvo::shell {

// Work for the UI thread: run at once when the caller is on it, else queued on the loop.
class UiThread {
 public:
  explicit UiThread(EventLoop& loop) : loop_(loop) {}

  // The calling thread is the UI thread from now on (once, before other threads ask).
  void mark() { id_ = std::this_thread::get_id(); }

  void run(std::function<void()> task) {
    if (std::this_thread::get_id() == id_) {
      task();
    } else {
      loop_.post(std::move(task));
    }
  }

  [[nodiscard]] EventLoop& loop() const { return loop_; }

 private:
  EventLoop& loop_;
  std::thread::id id_;
};

}  // namespace kelvo::shell
