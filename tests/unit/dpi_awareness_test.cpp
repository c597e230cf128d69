#include "platform/dpi_awareness.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::platform {
namespace {

// Only the newest way the system has is asked, whether or not the system takes it.
TEST(DpiAwareness, TheNewestWayThereIsIsAskedAndNoOther) {
  struct Case {
    bool v2, per_monitor, system;
    bool accepted;
    DpiAwareness asked;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {true, true, true, true, DpiAwareness::per_monitor_v2, {"v2"}},
      {true, true, true, false, DpiAwareness::per_monitor_v2, {"v2"}},
      {false, true, true, true, DpiAwareness::per_monitor, {"per monitor"}},
      {false, false, true, true, DpiAwareness::system, {"system"}},
      {false, false, false, true, DpiAwareness::unaware, {}},
  };
  for (const auto& [v2, per_monitor, system, accepted, asked, expected] : cases) {
    std::vector<std::string> calls;
    auto way = [&](const char* name) {
      return [&calls, name, accepted = accepted] {
        calls.emplace_back(name);
        return accepted;
      };
    };
    DpiAwarenessCalls ways;
    if (v2) ways.per_monitor_v2 = way("v2");
    if (per_monitor) ways.per_monitor = way("per monitor");
    if (system) ways.system = way("system");
    EXPECT_EQ(make_dpi_aware(ways), asked);
    EXPECT_EQ(calls, expected);
  }
}

}  // namespace
}  // namespace kelvo::platform
