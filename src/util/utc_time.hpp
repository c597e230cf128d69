#pragma once

#include <chrono>

namespace kelvo::util {

// A moment's calendar date and time of day in UTC, for texts that name it (log lines, file names).
struct UtcTime {
  int year;
  unsigned month, day;
  int hour, minute, second, millisecond;
};

inline UtcTime utc_time(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto millis = floor<milliseconds>(when);
  const auto day = floor<days>(millis);
  const year_month_day date(day);
  const hh_mm_ss time(millis - day);
  return {static_cast<int>(date.year()),           static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),        static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
          static_cast<int>(time.subseconds().count())};
}

}  // namespace kelvo::util
