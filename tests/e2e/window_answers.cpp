/*
 * Pings a titled window from a background thread until told to stop, tallying the answers, and
 * reads a process's resident memory from /proc.
 */
#include "window_answers.hpp"

#include <fstream>

#include "x_display.hpp"

namespace kelvo::e2e {

WindowAnswers::WindowAnswers(std::string title, std::chrono::milliseconds limit)
    : thread_([this, title = std::move(title), limit] {
        using namespace std::chrono_literals;
        XClient x;
        const auto window = x.wait_for_window(title, 30s);
        if (!window) return;
        seen_.window_found = true;
        while (pinging_) {
          ++seen_.pings;
          if (const auto waited = x.ping(*window, limit)) {
            seen_.longest = std::max(seen_.longest, *waited);
          } else {
            ++seen_.missed;
          }
          std::this_thread::sleep_for(100ms);
        }
      }) {}

WindowAnswers::~WindowAnswers() { (void)stop(); }

// The join precedes the read of seen_, so its counters need no lock. A repeated call, such as the
// destructor's, skips the join.
WindowAnswers::Seen WindowAnswers::stop() {
  pinging_ = false;
  if (thread_.joinable()) thread_.join();
  return seen_;
}

double resident_mib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The kernel counts in kB: "204800 kB" gives 200.0, as stod stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

}  // namespace kelvo::e2e
