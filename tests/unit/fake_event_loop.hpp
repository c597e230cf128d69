#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/event_loop.hpp"

namespace kelvo::testing {

// A headless loop: runs posted tasks in order until an exit is requested or nothing is left to do.
class FakeEventLoop final : public shell::EventLoop {
 public:
  // What happened, kept by tests beyond the loop's life (the application owns and drops the loop).
  struct Journal {
    bool ran = false;
    std::vector<std::string> created_windows;
  };
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  std::vector<shell::WebviewSetup> setups;  // what each window's web view was made with
  struct Posted {
    std::string webview_label, document, message;
  };
  std::vector<Posted> posted;  // what went to documents besides answers
  std::string window_failure;  // non-empty: create_window fails with this text
  shell::NativeUi* ui = nullptr;  // the native side, where a test gives one

  // Safe from any thread, as the loop's contract says (the exit grace's timer posts from its own).
  void post(std::function<void()> task) override {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
  }
  [[nodiscard]] std::size_t queued() {
    std::lock_guard lock(queue_mutex_);
    return queue_.size();
  }
  // Delayed tasks wait here, with their delays, until a test runs them.
  struct Delayed {
    std::chrono::milliseconds delay;
    std::function<void()> task;
  };
  std::vector<Delayed> delayed;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    delayed.push_back({delay, std::move(task)});
  }

  void post_to_document(std::string_view label, const std::string& document, const std::string& message) override {
    posted.push_back({std::string(label), document, message});
  }

  void close_window(const std::string& label) { window_destroyed(label); }

  void change_theme(shell::Theme theme) { notify_theme_changed(theme); }

  // Runs the first queued task; false when none was queued.
  bool run_posted() {
    auto task = take_first();
    if (!task) return false;
    guarded(task);
    return true;
  }

  // The web view's main frame shows a new document, as after a reload.
  void replace_documents(const std::string& label) { notify_documents_replaced(label); }

 protected:
  void run_impl(std::function<void()> on_ready) override {
    journal->ran = true;
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_front(std::move(on_ready));
    }
    while (!quit_) {
      auto task = take_first();
      if (!task) break;
      guarded(task);
    }
  }
  void quit_impl() override { quit_ = true; }

  Result<std::unique_ptr<shell::NativeWindow>> create_native_window(const config::WindowConfig& entry,
                                                                    shell::WebviewSetup setup) override {
    if (!window_failure.empty()) return fail(window_failure);
    setups.push_back(std::move(setup));
    journal->created_windows.push_back(entry.label);
    return std::make_unique<shell::NativeWindow>();
  }
  void show_native_window(shell::NativeWindow&, const config::WindowConfig&) override {}
  shell::NativeUi* native_ui() override { return ui; }

 private:
  std::function<void()> take_first() {
    std::lock_guard lock(queue_mutex_);
    if (queue_.empty()) return nullptr;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    return task;
  }

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
};

}  // namespace kelvo::testing
