#pragma once

// Bounds how often one kind of line is reported when outside input can trigger it at will: at most a few
// each second, and a count of those held back once lines may pass again.

#include <chrono>
#include <cstddef>
#include <string>

namespace kelvo::util {

class ReportThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReportThrottle(std::size_t per_second) : per_second_(per_second) {}

  // Whether one more line may be reported at `now`. Lines held back are counted.
  [[nodiscard]] bool admit(Clock::time_point now);

  // The record to report before an admitted line when some were held back since the last one
  // ("… 25 more suppressed"), or an empty text; the count starts again.
  [[nodiscard]] std::string take_suppressed_record();

 private:
  std::size_t per_second_;
  Clock::time_point window_start_{};
  std::size_t in_window_ = 0;
  std::size_t suppressed_ = 0;
};

}  // namespace kelvo::util
