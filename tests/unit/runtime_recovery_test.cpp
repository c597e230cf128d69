// What the shell does when the web view's runtime fails under it, decided without an engine: how often the
// web view is made again and when that stops, which failed creation is tried again, and an interrupted
// clearing. Each fault writes one log record; the end is reported by whoever ends the loop.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/runtime_recovery.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct RecoveryLog {
  std::vector<std::string> lines;
  RecoveryLog() {
    util::set_log_sink([this](util::LogLevel, std::string_view, std::string_view text) { lines.emplace_back(text); });
  }
  ~RecoveryLog() { util::set_log_sink({}); }
};

TEST(RuntimeRecovery, ThreeNewWebViewsInFiveMinutesEachLaterThenTheEnd) {
  const RuntimeRecovery::Clock::time_point start{};
  RecoveryLog log;
  RuntimeRecovery recovery;
  const struct {
    int at;  // seconds after start
    bool recreate;
    milliseconds delay;
  } losses[] = {
      {0, true, milliseconds(0)},   {10, true, milliseconds(1000)}, {20, true, milliseconds(2000)},
      {30, false, {}},              {299, false, {}},  // the first new web view is still within the period
      {300, true, milliseconds(2000)},                  // ... and now it is not
      {301, false, {}},             {1000, true, milliseconds(0)},
  };
  for (const auto& loss : losses) {
    SCOPED_TRACE(loss.at);
    const std::size_t logged = log.lines.size();
    const auto step = recovery.web_view_lost("the browser process ended", start + seconds(loss.at));
    EXPECT_EQ(step.recreate, loss.recreate);
    if (loss.recreate) {
      EXPECT_EQ(step.delay, loss.delay);
      EXPECT_TRUE(step.end_reason.empty());
      ASSERT_EQ(log.lines.size(), logged + 1);
      EXPECT_TRUE(log.lines.back().starts_with("the browser process ended; making the web view again")) << log.lines.back();
    } else {
      EXPECT_NE(step.end_reason.find("the browser process ended"), std::string::npos) << step.end_reason;
      EXPECT_NE(step.end_reason.find("3 times within 5 minutes"), std::string::npos) << step.end_reason;
      EXPECT_EQ(log.lines.size(), logged) << "the end is logged once, by what ends the loop";
    }
  }
}

TEST(RuntimeRecovery, AFailedCreationIsTriedOnceMoreUnlessRetryingCannotHelp) {
  using Failure = RuntimeRecovery::CreationFailure;
  RecoveryLog log;
  RuntimeRecovery recovery;
  EXPECT_FALSE(recovery.retry_creation(Failure::refused, "other options"));
  EXPECT_FALSE(recovery.retry_creation(Failure::aborted, "the window went"));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(recovery.retry_creation(Failure::other, "cannot create the controller"));
  EXPECT_FALSE(recovery.retry_creation(Failure::other, "cannot create the controller"));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "cannot create the controller; trying once more");
  recovery.created();
  EXPECT_TRUE(recovery.retry_creation(Failure::other, "cannot create the controller"));
}

TEST(RuntimeRecovery, AnInterruptedClearingCountsAsDoneAndIsLogged) {
  using Clearing = RuntimeRecovery::Clearing;
  RecoveryLog log;
  EXPECT_TRUE(RuntimeRecovery::clearing_done(Clearing::done));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(RuntimeRecovery::clearing_done(Clearing::interrupted));
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_FALSE(RuntimeRecovery::clearing_done(Clearing::failed));
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
}  // namespace kelvo::shell
