#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "child_process.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {

// The test build running with its own data folder, and a way to close its window as a user would.
struct ShellSession {
  explicit ShellSession(const std::filesystem::path& data_home)
      : shell(KELVO_E2E_PROGRAM, {}, {{"XDG_DATA_HOME", data_home.string()}}) {}
  // With more of the environment chosen too (HOME, PATH, ...).
  explicit ShellSession(std::map<std::string, std::string> environment)
      : shell(KELVO_E2E_PROGRAM, {}, std::move(environment)) {}
  ChildProcess shell;
  XClient x;

  // The shell's exit code after its window was asked to close; -1 when no window came, -2 when it kept running.
  int close_and_wait() {
    using namespace std::chrono_literals;
    const auto window = x.wait_for_window("Kelvo", 60s);
    if (!window) return -1;
    x.request_close(*window);
    return shell.wait_for_exit(30s).value_or(-2);
  }
};

}  // namespace kelvo::e2e
