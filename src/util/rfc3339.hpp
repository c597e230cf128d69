#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::util {

// A date and time of day together with its UTC offset, as RFC 3339 writes it: 2025-01-31T12:00:00+02:00.
// The offset is kept as given, not converted away.
struct DateTime {
  int year = 1970;  // 0 to 9999
  int month = 1;    // 1 to 12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;  // 60 only for a leap second (23:59:60 UTC on a month's last day)
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC, -1439 to 1439

  // RFC 3339 date-time: YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM), 'T' and 'Z' in either case.
  // Fractions beyond nanoseconds are read and dropped. Failure texts say what is wrong.
  [[nodiscard]] static Result<DateTime> parse(std::string_view text);

  // RFC 3339 text with the same offset ("Z" when it is zero) and the fraction only when non-zero, without
  // trailing zeros. Fails when a field is out of the range that RFC 3339 can express.
  [[nodiscard]] Result<std::string> to_rfc3339() const;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace kelvo::util
