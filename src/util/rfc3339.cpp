#include "util/rfc3339.hpp"

#include <cstdio>

#include "util/ascii.hpp"

namespace kelvo::util {

namespace {

constexpr bool is_leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int days_in_month(int y, int m) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap_year(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil calendar algorithms).
constexpr long days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr void civil_from_days(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Leap seconds are inserted at the end of a UTC month only.
bool is_valid_leap_second(const DateTime& t) {
  const long local_minutes = days_from_civil(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute;
  const long utc_minutes = local_minutes - t.offset_minutes;
  long days = utc_minutes / 1440;
  long minute_of_day = utc_minutes % 1440;
  if (minute_of_day < 0) {
    minute_of_day += 1440;
    days -= 1;
  }
  int y = 0, m = 0, d = 0;
  civil_from_days(days, y, m, d);
  return minute_of_day == 23 * 60 + 59 && d == days_in_month(y, m);
}

class DateReader {
 public:
  explicit DateReader(std::string_view text) : text_(text) {}

  Result<DateTime> read() {
    DateTime t;
    if (!digits(4, t.year)) return fail("expected a four-digit year");
    if (!literal('-')) return fail("expected '-' after the year");
    if (!digits(2, t.month)) return fail("expected a two-digit month");
    if (t.month < 1 || t.month > 12) return fail("month out of range");
    if (!literal('-')) return fail("expected '-' after the month");
    if (!digits(2, t.day)) return fail("expected a two-digit day");
    if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return fail("day out of range for the month");
    if (!literal('T') && !literal('t')) return fail("expected 'T' between date and time");
    if (!digits(2, t.hour)) return fail("expected a two-digit hour");
    if (t.hour > 23) return fail("hour out of range");
    if (!literal(':')) return fail("expected ':' after the hour");
    if (!digits(2, t.minute)) return fail("expected two-digit minutes");
    if (t.minute > 59) return fail("minute out of range");
    if (!literal(':')) return fail("expected ':' after the minutes");
    if (!digits(2, t.second)) return fail("expected two-digit seconds");
    if (t.second > 60) return fail("second out of range");
    if (literal('.')) {
      const std::size_t start = pos_;
      std::uint32_t scale = 100000000;
      while (pos_ < text_.size() && is_ascii_digit(text_[pos_])) {
        t.nanosecond += static_cast<std::uint32_t>(text_[pos_] - '0') * scale;
        scale /= 10;
        ++pos_;
      }
      if (pos_ == start) return fail("expected digits after the decimal point");
    }
    if (literal('Z') || literal('z')) {
      t.offset_minutes = 0;
    } else if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      const bool negative = text_[pos_++] == '-';
      int hours = 0, minutes = 0;
      if (!digits(2, hours) || !literal(':') || !digits(2, minutes)) {
        return fail("expected a UTC offset of the form +HH:MM");
      }
      if (hours > 23) return fail("offset hour out of range");
      if (minutes > 59) return fail("offset minute out of range");
      t.offset_minutes = (negative ? -1 : 1) * (hours * 60 + minutes);
    } else {
      return fail("expected 'Z' or a UTC offset such as +02:00");
    }
    if (pos_ != text_.size()) return fail("unexpected characters after the UTC offset");
    if (t.second == 60 && !is_valid_leap_second(t)) {
      return fail("a leap second must fall at 23:59:60 UTC on the last day of a month");
    }
    return t;
  }

 private:
  bool digits(int count, int& value) {
    if (text_.size() - pos_ < static_cast<std::size_t>(count)) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
      const char c = text_[pos_ + static_cast<std::size_t>(i)];
      if (!is_ascii_digit(c)) return false;
      v = v * 10 + (c - '0');
    }
    pos_ += static_cast<std::size_t>(count);
    value = v;
    return true;
  }

  bool literal(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<DateTime> DateTime::parse(std::string_view text) { return DateReader(text).read(); }

Result<std::string> DateTime::to_rfc3339() const {
  const bool valid = year >= 0 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                     day <= days_in_month(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
                     minute <= 59 && second >= 0 && second <= 60 && nanosecond < 1000000000 &&
                     offset_minutes > -1440 && offset_minutes < 1440;
  if (!valid) return fail("date-time out of the range RFC 3339 can express");

  char buf[96];
  int n =
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
  std::string out(buf, static_cast<std::size_t>(n));
  if (nanosecond != 0) {
    n = std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(nanosecond));
    std::string_view fraction(buf, static_cast<std::size_t>(n));
    while (fraction.back() == '0') fraction.remove_suffix(1);
    out += fraction;
  }
  if (offset_minutes == 0) {
    out += 'Z';
  } else {
    const int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    n = std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+', magnitude / 60,
                      magnitude % 60);
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace kelvo::util
