#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace kelvo::platform {

// The system asking the process to end: a signal (Linux) or a console control event (Windows).
struct EndRequest {
  std::string_view cause;  // "SIGTERM", "CTRL_CLOSE_EVENT", ...
  int abrupt_exit_code;    // what the process ends with when it cannot end through its loop
};

// Hands every end request from now on to `on_request`, on a thread of the watch's own, until the returned
// watch is dropped; the system's own handling comes back then.
[[nodiscard]] std::shared_ptr<void> watch_end_requests(std::function<void(const EndRequest&)> on_request);

#ifdef _WIN32
// What the system calls on a console control event: true when a watch took it. Tests call it as the system
// would; a close, log-off or shutdown event holds the caller up to `end_wait`, as the system's own call is
// held while the loop ends.
bool handle_console_event(unsigned long event, std::chrono::milliseconds end_wait = std::chrono::seconds(10));
#endif

}  // namespace kelvo::platform
