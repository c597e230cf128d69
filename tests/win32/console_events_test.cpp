// Console control events as the system delivers them to the shell's handler (Wine will not raise them
// itself): each event the shell ends on reaches the watch once, with its name; others, and any event once
// the watch is gone, are left to the system's own handling.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/end_requests.hpp"

namespace {

TEST(ConsoleEvents, EachEndingEventReachesTheWatchAndNothingOnceItIsGone) {
  std::vector<std::string> heard;
  auto watch = kelvo::platform::watch_end_requests(
      [&](const kelvo::platform::EndRequest& request) { heard.emplace_back(request.cause); });

  const struct {
    DWORD event;
    const char* cause;
  } events[] = {{CTRL_C_EVENT, "CTRL_C_EVENT"},           {CTRL_BREAK_EVENT, "CTRL_BREAK_EVENT"},
                {CTRL_CLOSE_EVENT, "CTRL_CLOSE_EVENT"},   {CTRL_LOGOFF_EVENT, "CTRL_LOGOFF_EVENT"},
                {CTRL_SHUTDOWN_EVENT, "CTRL_SHUTDOWN_EVENT"}};
  for (const auto& [event, cause] : events) {
    heard.clear();
    EXPECT_TRUE(kelvo::platform::handle_console_event(event, std::chrono::milliseconds(0))) << cause;
    EXPECT_EQ(heard, std::vector<std::string>{cause});
  }
  heard.clear();
  EXPECT_FALSE(kelvo::platform::handle_console_event(42, std::chrono::milliseconds(0)));

  watch.reset();
  EXPECT_FALSE(kelvo::platform::handle_console_event(CTRL_C_EVENT, std::chrono::milliseconds(0)));
  EXPECT_TRUE(heard.empty());
}

}  // namespace
