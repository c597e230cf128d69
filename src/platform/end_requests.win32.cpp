#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/end_requests.hpp"

namespace kelvo::platform {
namespace {

// The system ends the process once the handler returns from these, so the handler waits (bounded) while
// the loop ends and the exit handlers run; the process ending ends the wait.
constexpr DWORD end_wait_ms = 10000;

std::mutex console_handler_mutex;
std::function<void(const EndRequest&)>* console_handler = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  EndRequest request{};
  bool waits = false;
  switch (event) {
    case CTRL_C_EVENT:
      request = {"CTRL_C_EVENT", static_cast<int>(STATUS_CONTROL_C_EXIT)};
      break;
    case CTRL_BREAK_EVENT:
      request = {"CTRL_BREAK_EVENT", static_cast<int>(STATUS_CONTROL_C_EXIT)};
      break;
    case CTRL_CLOSE_EVENT:
      request = {"CTRL_CLOSE_EVENT", static_cast<int>(STATUS_CONTROL_C_EXIT)};
      waits = true;
      break;
    case CTRL_LOGOFF_EVENT:
      request = {"CTRL_LOGOFF_EVENT", static_cast<int>(STATUS_CONTROL_C_EXIT)};
      waits = true;
      break;
    case CTRL_SHUTDOWN_EVENT:
      request = {"CTRL_SHUTDOWN_EVENT", static_cast<int>(STATUS_CONTROL_C_EXIT)};
      waits = true;
      break;
    default:
      return FALSE;
  }
  {
    std::lock_guard lock(console_handler_mutex);
    if (console_handler == nullptr) return FALSE;
    (*console_handler)(request);
  }
  if (waits) Sleep(end_wait_ms);
  return TRUE;
}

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

std::shared_ptr<void> watch_end_requests(std::function<void(const EndRequest&)> on_request) {
  return std::make_shared<ConsoleWatch>(std::move(on_request));
}

}  // namespace kelvo::platform
