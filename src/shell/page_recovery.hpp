#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace kelvo::shell {

// What the shell does when a web view's page process has ended: reload the page, a bounded number of
// times, and past that show a page of its own that says what happened and offers a reload (which the
// user starts, so it is not counted).
class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t reloads_allowed = 3;
  static constexpr std::chrono::seconds reload_period{60};

  enum class Step { Reload, ShowNotice };

  // The answer to a page process that ended at `now`: Reload while fewer than three reloads happened in the
  // minute before, else ShowNotice.
  [[nodiscard]] Step on_process_ended(Clock::time_point now);

 private:
  std::deque<Clock::time_point> reloads_;
};

}  // namespace kelvo::shell
