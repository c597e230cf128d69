#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "shell/extension.hpp"

namespace kelvo {

// Lets the page end the shell with a code of its choice, or restart it.
class ProcessExtension final : public shell::Extension {
 public:
  // Starts the program anew with this run's arguments (platform::relaunch_self; tests watch it instead).
  using Relaunch = std::function<Result<void>()>;
  explicit ProcessExtension(Relaunch relaunch) : relaunch_(std::move(relaunch)) {}

  // The code with which a restart asks the loop to end; never the process's final code.
  static constexpr int restart_exit_code = 2147483647;

  [[nodiscard]] std::string_view name() const override { return "process"; }
  [[nodiscard]] Result<void> initialize(shell::App& app, const nlohmann::json& settings) override;
  shell::CommandLookup invoke(shell::CommandCall& call) override;

  // The names of the extension's commands, each once.
  [[nodiscard]] static std::vector<std::string_view> command_names();

 private:
  Relaunch relaunch_;
  shell::App* app_ = nullptr;  // from initialize on
};

}  // namespace kelvo
