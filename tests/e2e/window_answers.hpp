#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kelvo::e2e {

// Pings a window from outside every 100 ms, on a thread of its own, as a window manager does to find a program
// that hangs (_NET_WM_PING, which the toolkit answers from the UI thread's event loop).
class WindowAnswers {
 public:
  // Pings the window titled `title` once it is there; a ping unanswered within `limit` counts as missed.
  WindowAnswers(std::string title, std::chrono::milliseconds limit);
  ~WindowAnswers();
  WindowAnswers(const WindowAnswers&) = delete;
  WindowAnswers& operator=(const WindowAnswers&) = delete;

  struct Seen {
    int pings = 0;
    int missed = 0;                        // no answer within the limit
    std::chrono::milliseconds longest{0};  // of the answered ones
    bool window_found = false;
  };
  // Stops pinging: what was seen meanwhile.
  Seen stop();

 private:
  std::atomic<bool> pinging_{true};
  Seen seen_;
  std::thread thread_;
};

// The process's resident memory in MiB, from /proc; -1 when it cannot be read.
double resident_mib(int pid);

}  // namespace kelvo::e2e
