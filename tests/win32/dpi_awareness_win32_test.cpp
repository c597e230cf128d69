// The ways to make the process DPI aware that the system has, as the program finds them at run time. (What
// the system answers says nothing here: Wine reports every process per-monitor aware and refuses a change.)
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/dpi_awareness.hpp"

namespace kelvo::platform {
namespace {

TEST(DpiAwarenessOnWindows, TheSystemsNewestWayIsFoundAndAsked) {
  const DpiAwarenessCalls calls = system_dpi_awareness_calls();
  ASSERT_TRUE(calls.per_monitor_v2) << "SetProcessDpiAwarenessContext not found in user32";
  EXPECT_TRUE(calls.per_monitor);
  EXPECT_TRUE(calls.system);
  EXPECT_EQ(make_dpi_aware(), DpiAwareness::per_monitor_v2);
}

}  // namespace
}  // namespace kelvo::platform
