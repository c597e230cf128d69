#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "shell/bridge/responder.hpp"

namespace kelvo::shell {

// Long work of page commands, each task on a thread of its own so the UI thread never waits for the
// network. The shell stops them before it tears down what they use: stopping() turns true and
// stop_and_wait() returns once every task has ended, so long tasks ask stopping() as they go.
class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;
  ~BackgroundTasks() { stop_and_wait(); }

  // Starts `task`; false when no thread could be made (the task did not run) or the shell is stopping.
  // A task that throws is logged and ends.
  bool spawn(std::function<void()> task);
  // The same for a task that answers a page call through `responder`: one that throws answers it with
  // the failure's text, so the page never waits for an answer that cannot come.
  bool spawn(const Responder& responder, std::function<void()> task);
  [[nodiscard]] bool stopping() const { return stopping_; }
  void stop_and_wait();

 private:
  struct Task {
    std::thread thread;
    std::atomic<bool> done = false;
  };

  bool start(std::function<void()> task, std::function<void(std::string)> on_failure);

  std::mutex mutex_;
  std::list<Task> tasks_;
  std::atomic<bool> stopping_ = false;
};

}  // namespace kelvo::shell
