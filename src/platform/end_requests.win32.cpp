#include <windows.h>

#include <functional>
#include <mutex>
#include <optional>

#include "platform/end_requests.hpp"

namespace kelvo::platform {
namespace {

std::mutex console_handler_mutex;
std::function<void(const EndRequest&)>* console_handler = nullptr;

// The events the shell ends on, and whether the system ends the process as soon as the handler returns.
struct ConsoleEvent {
  EndRequest request;
  bool system_ends_after;
};

std::optional<ConsoleEvent> console_event(DWORD event) {
  constexpr int abrupt = static_cast<int>(STATUS_CONTROL_C_EXIT);
  switch (event) {
    case CTRL_C_EVENT: return ConsoleEvent{{"CTRL_C_EVENT", abrupt}, false};
    case CTRL_BREAK_EVENT: return ConsoleEvent{{"CTRL_BREAK_EVENT", abrupt}, false};
    case CTRL_CLOSE_EVENT: return ConsoleEvent{{"CTRL_CLOSE_EVENT", abrupt}, true};
    case CTRL_LOGOFF_EVENT: return ConsoleEvent{{"CTRL_LOGOFF_EVENT", abrupt}, true};
    case CTRL_SHUTDOWN_EVENT: return ConsoleEvent{{"CTRL_SHUTDOWN_EVENT", abrupt}, true};
    default: return std::nullopt;
  }
}

BOOL WINAPI on_console_event(DWORD event) { return handle_console_event(event) ? TRUE : FALSE; }

class ConsoleWatch {
 public:
  explicit ConsoleWatch(std::function<void(const EndRequest&)> on_request) : on_request_(std::move(on_request)) {
    {
      std::lock_guard lock(console_handler_mutex);
      console_handler = &on_request_;
    }
    SetConsoleCtrlHandler(on_console_event, TRUE);
  }
  ~ConsoleWatch() {
    SetConsoleCtrlHandler(on_console_event, FALSE);
    std::lock_guard lock(console_handler_mutex);
    console_handler = nullptr;
  }
  ConsoleWatch(const ConsoleWatch&) = delete;
  ConsoleWatch& operator=(const ConsoleWatch&) = delete;

 private:
  std::function<void(const EndRequest&)> on_request_;
};

}  // namespace

bool handle_console_event(unsigned long event, std::chrono::milliseconds end_wait) {
  const auto known = console_event(event);
  if (!known) return false;
  {
    std::lock_guard lock(console_handler_mutex);
    if (console_handler == nullptr) return false;
    (*console_handler)(known->request);
  }
  // The system ends the process once the handler returns from these, so the handler waits (bounded) while
  // the loop ends and the exit handlers run; the process ending ends the wait.
  if (known->system_ends_after) Sleep(static_cast<DWORD>(end_wait.count()));
  return true;
}

std::shared_ptr<void> watch_end_requests(std::function<void(const EndRequest&)> on_request) {
  return std::make_shared<ConsoleWatch>(std::move(on_request));
}

}  // namespace kelvo::platform
