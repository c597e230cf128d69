#include "shell/background_tasks.hpp"

#include <exception>
#include <string>
#include <system_error>

#include "util/report.hpp"

namespace kelvo::shell {

bool BackgroundTasks::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  // Threads of tasks that have ended are joined here, so the list stays as long as the work in flight.
  tasks_.remove_if([](Task& ended) {
    if (!ended.done) return false;
    ended.thread.join();
    return true;
  });
  Task& entry = tasks_.emplace_back();
  try {
    entry.thread = std::thread([&entry, task = std::move(task)] {
      try {
        task();
      } catch (const std::exception& e) {
        util::report_error(std::string("a background task failed: ") + e.what());
      }
      entry.done = true;
    });
  } catch (const std::system_error&) {
    tasks_.pop_back();
    return false;
  }
  return true;
}

void BackgroundTasks::stop_and_wait() {
  std::list<Task> running;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    running.swap(tasks_);
  }
  for (Task& task : running) {
    if (task.thread.joinable()) task.thread.join();
  }
}

}  // namespace kelvo::shell
