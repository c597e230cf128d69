#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/extension.hpp"
#include "updater/install.hpp"
#include "updater/installation_slot.hpp"
#include "updater/update_context.hpp"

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

  // What every check, download and installation shares; null until initialized.
  [[nodiscard]] const std::shared_ptr<const UpdateContext>& context() const { return context_; }

 private:
  shell::App* app_ = nullptr;  // from initialize on
  std::shared_ptr<const UpdateContext> context_;
  InstallHandover handover_;  // the page's objects go before an installer takes over
  InstallationSlot installations_;
};

}  // namespace kelvo::updater
