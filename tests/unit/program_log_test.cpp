// The program's log: record lines, what never reaches them, the level, and the file and standard error it
// writes to.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "program_log.hpp"
#include "util/log.hpp"
#include "util/log_redaction.hpp"
#include "util/report.hpp"
#include "util/report_throttle.hpp"
#include "read_file.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::util::LogLevel;

using kelvo::testing::read_file;

// 2026-12-16 10:20:30.045 UTC
const auto when = std::chrono::sys_days(std::chrono::year(2026) / 12 / 16) + std::chrono::hours(10) +
                  std::chrono::minutes(20) + std::chrono::seconds(30) + std::chrono::milliseconds(45);

TEST(ProgramLog, RecordLines) {
  struct Case {
    LogLevel level;
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {LogLevel::Debug, "checking for updates https://updates.example/latest.json",
       "2026-12-16T10:20:30.045Z DEBUG kelvo::updater: checking for updates https://updates.example/latest.json"},
      {LogLevel::Debug, "using proxy http://user:pa55word@proxy.example:3128/",
       "2026-12-16T10:20:30.045Z DEBUG kelvo::updater: using proxy http://[redacted]@proxy.example:3128/"},
      {LogLevel::Error, "request to https://token@host.example/a?b=c@d failed, then socks5h://x@y:1",
       "2026-12-16T10:20:30.045Z ERROR kelvo::updater: request to https://[redacted]@host.example/a?b=c@d failed, "
       "then socks5h://[redacted]@y:1"},
      {LogLevel::Info, "no credentials: https://host.example/@path mailto:a@b", 
       "2026-12-16T10:20:30.045Z INFO kelvo::updater: no credentials: https://host.example/@path mailto:a@b"},
      {LogLevel::Warn, "a page's text\n2026-12-16T00:00:00.000Z ERROR forged\x01",
       "2026-12-16T10:20:30.045Z WARN kelvo::updater: a page's text\\n2026-12-16T00:00:00.000Z ERROR forged\\x01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kelvo::format_log_line(when, c.level, "kelvo::updater", c.text), c.line);
  }
}

TEST(ProgramLog, LongTextsAreCutAtACharacterBoundary) {
  const std::string text = std::string(kelvo::log_text_cap - 1, 'a') + "\xC3\xA9" + std::string(100, 'b');
  const std::string line = kelvo::format_log_line(when, LogLevel::Debug, "t", text);
  const std::string prefix = "2026-12-16T10:20:30.045Z DEBUG t: ";
  EXPECT_EQ(line, prefix + std::string(kelvo::log_text_cap - 1, 'a') + " … (102 bytes more)");
}

TEST(ProgramLog, RegisteredSecretsNeverAppear) {
  kelvo::util::keep_out_of_log("K3y.Of-This+Run");
  EXPECT_EQ(kelvo::format_log_line(when, LogLevel::Error, "kelvo", "dropped {\"key\":\"K3y.Of-This+Run\"} twice K3y.Of-This+Run"),
            "2026-12-16T10:20:30.045Z ERROR kelvo: dropped {\"key\":\"[redacted]\"} twice [redacted]");
}

// A reported line reaches standard error as it reaches the log: without secrets, and cut short.
TEST(ProgramLog, ReportedLinesAreRedactedAndBoundedOnStandardError) {
  kelvo::util::keep_out_of_log("Rep0rted.Key-Of+Run");
  ::testing::internal::CaptureStderr();
  kelvo::util::report_error("from http://user:hunter2@a.example/?k=Rep0rted.Key-Of+Run&" + std::string(1 << 20, 'q'));
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(written.find("hunter2"), std::string::npos) << written.substr(0, 200);
  EXPECT_EQ(written.find("Rep0rted.Key-Of+Run"), std::string::npos);
  EXPECT_EQ(written.rfind("from http://[redacted]@a.example/?k=[redacted]&qqq", 0), 0u) << written.substr(0, 200);
  EXPECT_LT(written.size(), kelvo::util::report_line_cap + 64);
  EXPECT_TRUE(written.ends_with(" bytes more)\n"));
}

// Lines that outside input triggers at will pass a few each second; the next one passed is preceded by the
// count of those held back.
TEST(ProgramLog, ThrottledReportsPassAFewEachSecond) {
  using Clock = kelvo::util::ReportThrottle::Clock;
  kelvo::util::ReportThrottle throttle(3);
  const Clock::time_point start{std::chrono::hours(1)};
  int passed = 0;
  for (int i = 0; i < 100; ++i) passed += throttle.admit(start + std::chrono::milliseconds(i)) ? 1 : 0;
  EXPECT_EQ(passed, 3);
  EXPECT_TRUE(throttle.admit(start + std::chrono::milliseconds(1000)));
  EXPECT_EQ(throttle.take_suppressed_record(), "… 97 more suppressed");
  EXPECT_EQ(throttle.take_suppressed_record(), "");
}

TEST(ProgramLog, LevelNames) {
  EXPECT_EQ(kelvo::util::parse_log_level("debug"), LogLevel::Debug);
  EXPECT_EQ(kelvo::util::parse_log_level("DEBUG"), LogLevel::Debug);
  EXPECT_EQ(kelvo::util::parse_log_level("Trace"), LogLevel::Trace);
  EXPECT_EQ(kelvo::util::parse_log_level("error"), LogLevel::Error);
  EXPECT_EQ(kelvo::util::parse_log_level("verbose"), std::nullopt);
  EXPECT_EQ(kelvo::util::parse_log_level(""), std::nullopt);
}

class ProgramLogFile : public ::testing::Test {
 protected:
  ProgramLogFile() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = fs::temp_directory_path() / ("kelvo-program-log-test-" + std::to_string(stamp)) / "logs";
  }
  ~ProgramLogFile() override { fs::remove_all(folder_.parent_path()); }

  fs::path folder_;
};

TEST_F(ProgramLogFile, WritesRecordsAtTheLevelToTheFileAndStandardError) {
  std::string standard_error;
  {
    const kelvo::ProgramLog log(folder_, LogLevel::Info);
    ASSERT_EQ(log.file(), folder_ / "kelvo.log");
    ::testing::internal::CaptureStderr();
    kelvo::util::log(LogLevel::Error, "kelvo::updater", "failed to check for updates: refused");
    kelvo::util::log(LogLevel::Info, "kelvo::updater", "no update available");
    kelvo::util::log(LogLevel::Debug, "kelvo::updater", "checking for updates https://a.example/");
    kelvo::util::report_error("dropped a page call whose invoke key does not match this run's, from http://x/");
    standard_error = ::testing::internal::GetCapturedStderr();
  }
  kelvo::util::log(LogLevel::Error, "kelvo::updater", "after the log is gone");

  const std::string file = read_file(folder_ / "kelvo.log");
  EXPECT_NE(file.find(" ERROR kelvo::updater: failed to check for updates: refused\n"), std::string::npos) << file;
  EXPECT_NE(file.find(" INFO kelvo::updater: no update available\n"), std::string::npos) << file;
  EXPECT_NE(file.find(" ERROR kelvo: dropped a page call whose invoke key"), std::string::npos) << file;
  EXPECT_EQ(file.find("checking for updates"), std::string::npos) << file;
  EXPECT_EQ(file.find("after the log is gone"), std::string::npos) << file;

  // Records go to standard error as lines of the log; a reported line appears once, as it was written.
  EXPECT_NE(standard_error.find(" ERROR kelvo::updater: failed to check for updates: refused\n"), std::string::npos);
  EXPECT_NE(standard_error.find("\ndropped a page call whose invoke key does not match this run's, from http://x/\n"),
            std::string::npos)
      << standard_error;
  EXPECT_EQ(standard_error.find(" ERROR kelvo: dropped"), std::string::npos) << standard_error;
}

TEST_F(ProgramLogFile, DebugLevelKeepsDebugRecords) {
  {
    const kelvo::ProgramLog log(folder_, LogLevel::Debug);
    ::testing::internal::CaptureStderr();
    kelvo::util::log(LogLevel::Debug, "kelvo::updater", "running on_before_exit hook");
    kelvo::util::log(LogLevel::Trace, "kelvo::updater", "finer than debug");
    ::testing::internal::GetCapturedStderr();
  }
  const std::string file = read_file(folder_ / "kelvo.log");
  EXPECT_NE(file.find(" DEBUG kelvo::updater: running on_before_exit hook\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("finer than debug"), std::string::npos) << file;
}

TEST_F(ProgramLogFile, WithoutAFolderRecordsStillReachStandardError) {
  const kelvo::ProgramLog log(std::nullopt, LogLevel::Info);
  EXPECT_EQ(log.file(), std::nullopt);
  ::testing::internal::CaptureStderr();
  kelvo::util::log(LogLevel::Error, "kelvo::updater", "update check failed: nowhere to go");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(" ERROR kelvo::updater: update check failed: nowhere to go\n"),
            std::string::npos);
}

}  // namespace
