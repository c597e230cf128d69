#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace kelvo::e2e {

// Runs xdotool with `arguments`, after finding the shell's window as %1 for `--window %1`: the user's mouse
// and keyboard.
inline void xdotool_on_shell(std::vector<std::string> arguments) {
  using namespace std::chrono_literals;
  arguments.insert(arguments.begin(), {"search", "--sync", "--onlyvisible", "--name", "^Kelvo$"});
  ChildProcess xdotool("/usr/bin/xdotool", arguments);
  ASSERT_EQ(xdotool.wait_for_exit(30s), 0) << xdotool.standard_error();
}

// The user's click at (x, y) in the shell's window.
inline void click_in_shell(int x, int y) {
  xdotool_on_shell({"mousemove", "--window", "%1", std::to_string(x), std::to_string(y), "click", "1"});
}

}  // namespace kelvo::e2e
