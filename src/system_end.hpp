#pragma once

// The system asking the shell to end (a signal, a console event, the session ending) ends it as a window
// close does: the pages' exit listeners, the exit handlers, the web view closed, code 0. A second request
// while it ends ends the process at once.

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/end_requests.hpp"
#include "platform/system_restart.hpp"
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

// The system starts the program again after it ended it for an installer or an update and the restart that
// follows, as the session's end does everything else; never after a crash or a hang, which a start that
// fails the same way again would repeat without end.
inline constexpr platform::SystemRestart restart_after_system_end{.after_update = true, .after_reboot = true};

// Hands the system's end requests to the application for as long as the attachment lives.
[[nodiscard]] std::shared_ptr<void> end_on_system_requests(shell::App& app);

}  // namespace kelvo
