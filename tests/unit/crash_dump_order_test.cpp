#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/crash_dump_order.hpp"

namespace {

using kelvo::platform::crash_dump_sequence;
using kelvo::platform::crash_dump_written_before;

TEST(CrashDumpOrder, ReadsTheSequenceNumberOfANameAndNoneOfOthers) {
  struct SequenceCase {
    std::wstring name;
    std::uint64_t sequence;
  };
  for (const SequenceCase& row : std::vector<SequenceCase>{
           {L"kelvo-crash-0000000001-20270105T101530123Z-42.dmp", 1},
           {L"kelvo-crash-0000012345-20200101T000000000Z-7.dmp", 12345},
           {L"kelvo-crash-20270105T101530123Z-42.dmp", 0},  // named by its time alone
           {L"kelvo-crash-0000000003.dmp", 0},
           {L"kelvo-crash--20270105T101530123Z-42.dmp", 0},
           {L"kelvo-crash-99999999999999999999-x.dmp", 0},  // more digits than 64 bits hold
           {L"other-0000000009-x.dmp", 0},
       }) {
    EXPECT_EQ(crash_dump_sequence(row.name), row.sequence) << std::string(row.name.begin(), row.name.end());
  }
}

TEST(CrashDumpOrder, AfterTheClockWentBackTheOldestAreStillFirst) {
  // Written in this order: time-named ones first, then numbered ones whose times went back twice.
  const std::vector<std::wstring> written = {
      L"kelvo-crash-20990101T000000000Z-1.dmp",
      L"kelvo-crash-20990202T000000000Z-2.dmp",
      L"kelvo-crash-0000000001-20270105T101530000Z-3.dmp",
      L"kelvo-crash-0000000002-20250101T000000000Z-4.dmp",
      L"kelvo-crash-0000000003-20270105T090000000Z-5.dmp",
      L"kelvo-crash-0000000010-20240101T000000000Z-6.dmp",
  };
  std::vector<std::wstring> listed(written.rbegin(), written.rend());
  std::rotate(listed.begin(), listed.begin() + 2, listed.end());
  std::sort(listed.begin(), listed.end(),
            [](const std::wstring& a, const std::wstring& b) { return crash_dump_written_before(a, b); });
  EXPECT_EQ(listed, written);
}

}  // namespace
