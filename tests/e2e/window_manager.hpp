#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "child_process.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {

// Whether `condition` holds within `limit`, asked every 100 ms.
inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

// A window manager on the shared display for one test.
struct WindowManager {
  ChildProcess openbox{"/usr/bin/openbox", {"--sm-disable"}};
  WindowManager() {
    using namespace std::chrono_literals;
    XClient x;
    EXPECT_TRUE(wait_until([&] { return x.window_manager_running(); }, 30s)) << openbox.standard_error();
  }
};

}  // namespace kelvo::e2e
