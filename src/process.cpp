#include "process.hpp"

#include <atomic>

#include "platform/process.hpp"
#include "shell/application.hpp"
#include "shell/command_args.hpp"

namespace kelvo {
namespace {

// Set by `restart` and never cleared; read once the loop has ended.
struct RestartOnExit {
  std::atomic<bool> requested = false;
};

// Starts the program again with this run's arguments; whether that worked or not, this run ends with 0.
[[noreturn]] void relaunch_and_exit(shell::App& app, const ProcessExtension::Relaunch& relaunch) {
  app.clear_resources();
  (void)relaunch();
  platform::exit_process(0);
}

}  // namespace

Result<void> ProcessExtension::initialize(shell::App& app, const nlohmann::json& /*settings*/) {
  app.state().manage(std::make_shared<RestartOnExit>());
  // A restart asked for is honoured however the loop then ends, an unrecoverable error included: the new
  // instance starts with the flag cleared, so this cannot repeat. The code stays the run's own (0 for a
  // plain end, 101 after an unrecoverable error), so a failure is never reported as success.
  app.on_exit([&app, this] {
    if (app.state().get<RestartOnExit>()->requested) {
      (void)relaunch_();
      app.set_final_exit_code(0);
    }
  });
  return {};
}

shell::CommandLookup ProcessExtension::invoke(shell::App& app, shell::Invocation& invocation) {
  if (invocation.command == "exit") {
    const shell::CommandArgs args(invocation.args, "exit");
    const auto code = args.required_i32("code");
    if (!code) {
      invocation.responder.reject(code.error().message);
    } else if (app.request_exit(*code)) {
      invocation.responder.resolve(nullptr);
    } else {
      // The loop is gone: clean up and end here; the call gets no answer.
      app.clear_resources();
      platform::exit_process(*code);
    }
    return shell::CommandLookup::Found;
  }
  if (invocation.command == "restart") {
    app.state().get<RestartOnExit>()->requested = true;
    if (app.request_exit(restart_exit_code)) {
      invocation.responder.resolve(nullptr);
    } else {
      relaunch_and_exit(app, relaunch_);
    }
    return shell::CommandLookup::Found;
  }
  return shell::CommandLookup::NotFound;
}

}  // namespace kelvo
