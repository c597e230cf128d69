#include "shell/browser_hand_off.hpp"

#include "shell/page_policy.hpp"
#include "util/log.hpp"

namespace kelvo::shell {

std::optional<std::string> BrowserHandOff::take(std::string_view address, bool user_initiated,
                                                Clock::time_point now) {
  auto target = new_window_browser_address(address, user_initiated);
  if (!target) return std::nullopt;
  if (last_ && !renewed_ && now - *last_ < gesture_span) {
    last_ = now;  // the gesture goes on while its script keeps asking
    // One record for the gesture, however many more it asked for.
    if (!drop_logged_) {
      util::log(util::LogLevel::Warn, "kelvo::page",
                "new windows the page asked for were dropped: one per click reaches the browser");
    }
    drop_logged_ = true;
    return std::nullopt;
  }
  last_ = now;
  renewed_ = false;
  drop_logged_ = false;
  return target;
}

}  // namespace kelvo::shell
