#include "shell/screen_geometry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvo::shell {
namespace {

// Two monitors side by side, the right one primary, and a third far off whose edges are near the limits.
const std::vector<Monitor> monitors{
    {"left", {{-1920, 0}, {1920, 1080}}, {{-1920, 0}, {1920, 1040}}, 1, false},
    {"right", {{0, 0}, {2560, 1440}}, {{0, 0}, {2560, 1400}}, 1.5, true},
    {"far", {{2147483000, 0}, {4000000000U, 100}}, {{2147483000, 0}, {4000000000U, 100}}, 1, false},
};

TEST(ScreenGeometry, MonitorAtAPointCountsLeftAndTopEdgesOnly) {
  const struct {
    double x, y;
    std::optional<std::string> name;
  } cases[] = {
      {0, 0, "right"},           {-1, 0, "left"},   {-1920, 1079, "left"},  {-1920, 1080, std::nullopt},
      {2559.5, 1439.5, "right"}, {2560, 0, std::nullopt}, {-1920.5, 0, std::nullopt},
      {2147483647.0 + 10, 50, "far"},
  };
  for (const auto& c : cases) {
    const auto found = monitor_at(monitors, c.x, c.y);
    EXPECT_EQ(found ? found->name : std::nullopt, c.name) << c.x << "," << c.y;
  }
}

TEST(ScreenGeometry, AWindowIsOnTheMonitorItOverlapsMostOrElseThePrimaryOne) {
  const struct {
    ScreenRect window;
    std::string name;
  } cases[] = {
      {{{-1000, 100}, {800, 600}}, "left"},
      {{{-300, 100}, {800, 600}}, "right"},  // 300 px wide on the left one, 500 on the right
      {{{-400, 100}, {800, 600}}, "left"},   // equal shares: the first one listed
      {{{0, 5000}, {800, 600}}, "right"},    // on no monitor: the primary one
      {{{2147483000, 50}, {100, 100}}, "far"},
  };
  for (const auto& c : cases) {
    const auto found = monitor_of(monitors, c.window);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, c.name) << c.window.position.x;
  }
}

TEST(ScreenGeometry, PrimaryMonitorFallsBackToTheFirstAndNoneWithoutMonitors) {
  EXPECT_EQ(primary_monitor(monitors)->name, "right");
  const std::vector<Monitor> unmarked{monitors[0], monitors[2]};
  EXPECT_EQ(primary_monitor(unmarked)->name, "left");
  EXPECT_FALSE(primary_monitor({}));
  EXPECT_FALSE(monitor_of({}, {{0, 0}, {1, 1}}));
}

}  // namespace
}  // namespace kelvo::shell
