#pragma once

#include <functional>

#include "platform/dpi_awareness.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "shell/application.hpp"
#include "single_instance.hpp"

namespace kelvo {

// Builds the application context from the compiled-in data and the build's overrides.
[[nodiscard]] Result<shell::ApplicationContext> make_application_context(const config::BuildOverrides& overrides);

// What start-up depends on from outside; tests replace these to reach the failure paths.
struct StartupSeams {
  // First of all, before anything makes a window (the instance lock's, the loop's).
  std::function<void()> become_dpi_aware = [] { (void)platform::make_dpi_aware(); };
  platform::ThreadRunner run_on_thread = platform::run_on_new_thread;
  std::function<Result<shell::ApplicationContext>()> make_context = [] {
    return make_application_context(config::build_overrides());
  };
  shell::EventLoopFactory make_loop;  // the platform's own loop, which the program passes in
  std::function<Result<void>()> relaunch = platform::relaunch_self;  // the restart's new instance
  // The look for an instance already running on the profile, and what the system may ask of a running
  // application (to show its window, to end). None in the tests' runs, which share one profile.
  std::function<InstanceClaim(const shell::ApplicationContext&)> claim_instance;
  std::function<shell::Attachments(shell::App&)> attach_system;
};

// The program from process entry to exit; returns the process exit code.
int start(const StartupSeams& seams = {});

// What the process entry runs: start-up on the platform's loop, with the program's log installed (see
// program_log.hpp).
int run_program(shell::EventLoopFactory native_loop);

}  // namespace kelvo
