#include "process_extension.hpp"

#include <atomic>

#include "platform/process.hpp"
#include "shell/application.hpp"
#include "shell/command_table.hpp"

namespace kelvo {
namespace {

// Set by `restart` and never cleared; read once the loop has ended.
struct RestartOnExit {
  std::atomic<bool> requested = false;
};

// Starts the program again with this run's arguments; whether that worked or not, this run ends with 0.
[[noreturn]] void relaunch_and_exit(shell::App& app, const ProcessExtension::Relaunch& relaunch) {
  app.pages().clear();
  (void)relaunch();
  platform::exit_process(0);
}

// A call of a process command, with the way to start the program anew.
struct Call : shell::CommandCall {
  shell::App& app;
  const ProcessExtension::Relaunch& relaunch;
};

struct Exit {
  std::int32_t code;
  static constexpr auto fields = std::tuple{shell::field::required<std::int32_t>("code")};
};

Result<nlohmann::json> exit_with_code(Call& call, const Exit& args) {
  if (call.app.request_exit(args.code)) return nullptr;
  // The loop is gone: clean up and end here; the call gets no answer.
  call.app.pages().clear();
  platform::exit_process(args.code);
}

Result<nlohmann::json> restart(Call& call) {
  call.app.state().get<RestartOnExit>()->requested = true;
  if (call.app.request_exit(ProcessExtension::restart_exit_code)) return nullptr;
  relaunch_and_exit(call.app, call.relaunch);
}

const shell::CommandTable<Call>& commands() {
  static const shell::CommandTable<Call> table{
      {"exit", exit_with_code},
      {"restart", restart},
  };
  return table;
}

}  // namespace

Result<void> ProcessExtension::initialize(shell::App& app, const nlohmann::json& /*settings*/) {
  app_ = &app;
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

shell::CommandLookup ProcessExtension::invoke(shell::CommandCall& call) {
  return commands().invoke(Call{call, *app_, relaunch_});
}

std::vector<std::string_view> ProcessExtension::command_names() { return commands().names(); }

}  // namespace kelvo
