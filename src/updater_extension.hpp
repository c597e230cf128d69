#pragma once

#include <string_view>
#include <vector>

#include "shell/extension.hpp"
#include "updater/installation_slot.hpp"

namespace kelvo::updater {

// Checks for, downloads and installs updates; every standing setting comes from its settings block. The
// page drives it through `check`, `download`, `install` and `download_and_install`, which run off the UI
// thread; the pending updates and downloaded packages they make are the page's resources.
class UpdaterExtension final : public shell::Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "updater"; }
  [[nodiscard]] Result<void> initialize(shell::App& app, const nlohmann::json& settings) override;
  shell::CommandLookup invoke(shell::CommandCall& call) override;

  // The names of the extension's commands, each once.
  [[nodiscard]] static std::vector<std::string_view> command_names();

 private:
  shell::App* app_ = nullptr;  // from initialize on
  InstallationSlot installations_;
};

}  // namespace kelvo::updater
