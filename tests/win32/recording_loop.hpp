#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "shell/win32/win32_window.hpp"

namespace kelvo::shell {

// A loop without a message pump for tests of the Win32 native parts: the test makes its own windows and
// records each under a label, as the shell does with the windows it makes; posted tasks run when asked.
class RecordingLoop final : public EventLoop {
 public:
  std::deque<std::function<void()>> posted;

  void post(std::function<void()> task) override { posted.push_back(std::move(task)); }
  // Delayed tasks run with the posted ones, when asked.
  void post_after(std::chrono::milliseconds, std::function<void()> task) override { posted.push_back(std::move(task)); }
  void post_to_document(std::string_view, const std::string&, const std::string&) override {}

  Win32WindowRecord& record(const std::string& label, HWND window) {
    next_window_ = window;
    config::WindowConfig entry;
    entry.label = label;
    (void)create_window(entry, {});
    return *windows().find<Win32WindowRecord>(label);
  }
  // The window of `label` is gone, as its WM_DESTROY tells the shell.
  void forget(const std::string& label) { window_destroyed(label); }

  void run_posted() {
    while (!posted.empty()) {
      auto task = std::move(posted.front());
      posted.pop_front();
      task();
    }
  }

 protected:
  void run_impl(std::function<void()>) override {}
  void quit_impl() override {}
  Result<std::unique_ptr<NativeWindow>> create_native_window(const config::WindowConfig&, WebviewSetup) override {
    auto native = std::make_unique<Win32WindowRecord>();
    native->window = next_window_;
    return std::unique_ptr<NativeWindow>(std::move(native));
  }
  void show_native_window(NativeWindow&, const config::WindowConfig&) override {}

 private:
  HWND next_window_ = nullptr;
};

}  // namespace kelvo::shell
