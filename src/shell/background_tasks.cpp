#include "shell/background_tasks.hpp"

#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "util/report.hpp"

namespace kelvo::shell {

namespace {

std::string reason_of(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown exception";
  }
}

// Runs the task; a failure is written to the log and handed on. Nothing escapes: it would end the process.
void run_guarded(const std::function<void()>& task,
                 const std::function<void(std::string)>& on_failure) noexcept {
  try {
    task();
  } catch (...) {
    try {
      // The task's memory is released by now, so the texts can be had even after it ran out.
      const std::string reason = reason_of(std::current_exception());
      util::report_error("a background task failed: " + reason);
      if (on_failure) on_failure("the command failed: " + reason);
    } catch (...) {
      // Without memory for a text there is nothing left to tell with.
    }
  }
}

}  // namespace

bool BackgroundTasks::spawn(std::function<void()> task) { return start(std::move(task), {}); }

bool BackgroundTasks::spawn(const Responder& responder, std::function<void()> task) {
  return start(std::move(task), [responder](std::string text) { responder.reject(std::move(text)); });
}

bool BackgroundTasks::start(std::function<void()> task, std::function<void(std::string)> on_failure) {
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
    entry.thread = std::thread([&entry, task = std::move(task), on_failure = std::move(on_failure)] {
      run_guarded(task, on_failure);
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
