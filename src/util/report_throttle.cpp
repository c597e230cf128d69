#include "util/report_throttle.hpp"

namespace kelvo::util {

bool ReportThrottle::admit(Clock::time_point now) {
  if (in_window_ == 0 || now - window_start_ >= std::chrono::seconds(1)) {
    window_start_ = now;
    in_window_ = 0;
  }
  if (in_window_ >= per_second_) {
    ++suppressed_;
    return false;
  }
  ++in_window_;
  return true;
}

std::string ReportThrottle::take_suppressed_record() {
  if (suppressed_ == 0) return {};
  std::string record = "… " + std::to_string(suppressed_) + " more suppressed";
  suppressed_ = 0;
  return record;
}

}  // namespace kelvo::util
