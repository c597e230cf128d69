#include "shell/byte_range.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::shell {
namespace {

TEST(ByteRange, OneRangeOfBytesIsAnsweredAndAnythingElseGetsTheWholeBody) {
  using Kind = ByteRange::Kind;
  struct Row {
    std::string_view range;
    std::size_t size;
    Kind kind;
    std::size_t first, length;
    std::string_view content_range;
  };
  const Row rows[] = {
      {"", 100, Kind::whole, 0, 0, ""},
      {"bytes=0-9", 100, Kind::part, 0, 10, "bytes 0-9/100"},
      {"bytes=10-", 100, Kind::part, 10, 90, "bytes 10-99/100"},
      {"bytes=90-200", 100, Kind::part, 90, 10, "bytes 90-99/100"},
      {"bytes=-20", 100, Kind::part, 80, 20, "bytes 80-99/100"},
      {"bytes=-500", 100, Kind::part, 0, 100, "bytes 0-99/100"},
      {"bytes=99-99", 100, Kind::part, 99, 1, "bytes 99-99/100"},
      {"Bytes = 0-0 ", 100, Kind::part, 0, 1, "bytes 0-0/100"},
      {"bytes=0-99999999999999999999999", 100, Kind::part, 0, 100, "bytes 0-99/100"},
      // Past the end, an empty suffix, anything of an empty body.
      {"bytes=100-", 100, Kind::unsatisfiable, 0, 0, "bytes */100"},
      {"bytes=100-150", 100, Kind::unsatisfiable, 0, 0, "bytes */100"},
      {"bytes=99999999999999999999999-", 100, Kind::unsatisfiable, 0, 0, "bytes */100"},
      {"bytes=-0", 100, Kind::unsatisfiable, 0, 0, "bytes */100"},
      {"bytes=0-", 0, Kind::unsatisfiable, 0, 0, "bytes */0"},
      {"bytes=-5", 0, Kind::unsatisfiable, 0, 0, "bytes */0"},
      // Not taken: several ranges, another unit, bad syntax, a last before the first.
      {"bytes=0-1,5-6", 100, Kind::whole, 0, 0, ""},
      {"items=0-9", 100, Kind::whole, 0, 0, ""},
      {"bytes 0-9", 100, Kind::whole, 0, 0, ""},
      {"bytes=9-0", 100, Kind::whole, 0, 0, ""},
      {"bytes=a-9", 100, Kind::whole, 0, 0, ""},
      {"bytes=-", 100, Kind::whole, 0, 0, ""},
      {"bytes=+1-9", 100, Kind::whole, 0, 0, ""},
      {"bytes=0x1-9", 100, Kind::whole, 0, 0, ""},
      {"bytes=", 100, Kind::whole, 0, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.range) + " of " + std::to_string(row.size));
    const ByteRange answer = byte_range(row.range, row.size);
    EXPECT_EQ(answer.kind, row.kind);
    EXPECT_EQ(answer.content_range, row.content_range);
    if (row.kind == Kind::part) {
      EXPECT_EQ(answer.first, row.first);
      EXPECT_EQ(answer.length, row.length);
    }
  }
}

}  // namespace
}  // namespace kelvo::shell
