#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "child_process.hpp"
#include "wait_until.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {

using kelvo::test::wait_until;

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
