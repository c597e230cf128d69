#include "util/rfc3339.hpp"

#include <gtest/gtest.h>

namespace {

using kelvo::util::DateTime;

TEST(DateTime, WritesBackWhatItReads) {
  const std::pair<const char*, const char*> cases[] = {
      {"2025-01-31T12:00:00Z", "2025-01-31T12:00:00Z"},
      {"2025-01-31t12:00:00z", "2025-01-31T12:00:00Z"},
      {"2025-01-31T12:00:00+02:00", "2025-01-31T12:00:00+02:00"},
      {"2025-01-31T12:00:00-05:30", "2025-01-31T12:00:00-05:30"},
      {"2025-01-31T12:00:00+00:00", "2025-01-31T12:00:00Z"},
      {"2025-01-31T12:00:00-00:00", "2025-01-31T12:00:00Z"},
      {"2025-01-31T12:00:00.500+02:00", "2025-01-31T12:00:00.5+02:00"},
      {"2025-01-31T12:00:00.000Z", "2025-01-31T12:00:00Z"},
      {"2025-01-31T12:00:00.123456789Z", "2025-01-31T12:00:00.123456789Z"},
      {"2025-01-31T12:00:00.0000000019Z", "2025-01-31T12:00:00.000000001Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59.999999999+23:59", "9999-12-31T23:59:59.999999999+23:59"},
      // Leap seconds, at 23:59:60 UTC on a month's last day whatever the local offset.
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
      {"2017-01-01T08:59:60+09:00", "2017-01-01T08:59:60+09:00"},
      {"2015-06-30T19:59:60-04:00", "2015-06-30T19:59:60-04:00"},
  };
  for (const auto& [input, output] : cases) {
    const auto parsed = DateTime::parse(input);
    ASSERT_TRUE(parsed) << input << ": " << parsed.error().message;
    const auto written = parsed->to_rfc3339();
    ASSERT_TRUE(written) << input;
    EXPECT_EQ(*written, output) << input;
  }
}

TEST(DateTime, KeepsTheFieldsAndTheOffset) {
  const auto t = DateTime::parse("2025-01-31T12:34:56.25-02:30");
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (DateTime{.year = 2025,
                          .month = 1,
                          .day = 31,
                          .hour = 12,
                          .minute = 34,
                          .second = 56,
                          .nanosecond = 250000000,
                          .offset_minutes = -150}));
}

TEST(DateTime, SaysWhatIsWrong) {
  const std::pair<const char*, const char*> cases[] = {
      {"31.01.2025", "expected a four-digit year"},
      {"", "expected a four-digit year"},
      {"+2025-01-31T12:00:00Z", "expected a four-digit year"},
      {"2025/01/31T12:00:00Z", "expected '-' after the year"},
      {"2025-1-31T12:00:00Z", "expected a two-digit month"},
      {"2025-13-01T00:00:00Z", "month out of range"},
      {"2025-00-01T00:00:00Z", "month out of range"},
      {"2025-01-31", "expected 'T' between date and time"},
      {"2025-01-31 12:00:00Z", "expected 'T' between date and time"},
      {"2023-02-29T00:00:00Z", "day out of range for the month"},
      {"1900-02-29T00:00:00Z", "day out of range for the month"},
      {"2025-04-31T00:00:00Z", "day out of range for the month"},
      {"2025-01-00T00:00:00Z", "day out of range for the month"},
      {"2025-01-31T24:00:00Z", "hour out of range"},
      {"2025-01-31T12:60:00Z", "minute out of range"},
      {"2025-01-31T12:00:61Z", "second out of range"},
      {"2025-01-31T12:00Z", "expected ':' after the minutes"},
      {"2025-01-31T12:00:00", "expected 'Z' or a UTC offset such as +02:00"},
      {"2025-01-31T12:00:00.Z", "expected digits after the decimal point"},
      {"2025-01-31T12:00:00+0200", "expected a UTC offset of the form +HH:MM"},
      {"2025-01-31T12:00:00+2:00", "expected a UTC offset of the form +HH:MM"},
      {"2025-01-31T12:00:00+24:00", "offset hour out of range"},
      {"2025-01-31T12:00:00+02:60", "offset minute out of range"},
      {"2025-01-31T12:00:00Z ", "unexpected characters after the UTC offset"},
      {"2025-01-30T23:59:60Z", "a leap second must fall at 23:59:60 UTC on the last day of a month"},
      {"2016-12-31T23:59:60+01:00", "a leap second must fall at 23:59:60 UTC on the last day of a month"},
  };
  for (const auto& [input, message] : cases) {
    const auto parsed = DateTime::parse(input);
    ASSERT_FALSE(parsed) << input << " parsed";
    EXPECT_EQ(parsed.error().message, message) << input;
  }
}

TEST(DateTime, RefusesToWriteWhatRfc3339CannotHold) {
  const DateTime cases[] = {
      {.year = 10000},
      {.year = -1},
      {.month = 13},
      {.year = 2023, .month = 2, .day = 29},
      {.hour = 24},
      {.second = 61},
      {.nanosecond = 1000000000},
      {.offset_minutes = 1440},
      {.offset_minutes = -1440},
  };
  for (const auto& t : cases) EXPECT_FALSE(t.to_rfc3339());
  EXPECT_EQ(DateTime{}.to_rfc3339().value_or(""), "1970-01-01T00:00:00Z");
}

}  // namespace
