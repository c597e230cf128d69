#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::shell {

// A web view's new-window requests on their way to the user's browser: at most one per user gesture. The
// engine counts every request a script makes while it handles a click as the user's, so one click could
// otherwise hand the browser thousands of addresses. A hand-off spends the allowance; the user's next press
// of a button or key in the view renews it, where the backend sees those, and so does a pause: a request the
// user started `gesture_span` after the gesture's last request belongs to another gesture.
class BrowserHandOff {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds gesture_span{1000};

  // A button or key the user pressed in the view: a new gesture.
  void user_input() { renewed_ = true; }

  // The address to hand to the browser (as new_window_browser_address decides it), or nothing: the
  // request is dropped, and logged once for a gesture that already handed one off.
  [[nodiscard]] std::optional<std::string> take(std::string_view address, bool user_initiated,
                                                Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_;
  bool renewed_ = false;
  bool drop_logged_ = false;
};

}  // namespace kelvo::shell
