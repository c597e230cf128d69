#pragma once

// The system asking the shell to end (a signal, a console event, the session ending) ends it as a window
// close does: the pages' exit listeners, the exit handlers, the web view closed, code 0. A second request
// while it ends ends the process at once.

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/end_requests.hpp"
#include "shell/application.hpp"

namespace kelvo {

class SystemEnd {
 public:
  // `end_at_once` ends the process (platform::exit_process; tests watch it instead).
  SystemEnd(shell::App& app, std::function<void(int code)> end_at_once)
      : app_(app), end_at_once_(std::move(end_at_once)) {}

  // Any thread: logs the request and asks the loop to end, or ends at once on a second request.
  void request(const platform::EndRequest& request);

 private:
  shell::App& app_;
  std::function<void(int code)> end_at_once_;
  std::atomic<int> requests_ = 0;
};

// Hands the system's end requests to the application for as long as the attachment lives.
[[nodiscard]] std::shared_ptr<void> end_on_system_requests(shell::App& app);

}  // namespace kelvo
