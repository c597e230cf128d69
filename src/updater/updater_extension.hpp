#pragma once

#include "shell/extension.hpp"

namespace kelvo::updater {

// Checks for, downloads and installs updates; every standing setting comes from its settings block.
class UpdaterExtension final : public shell::Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "updater"; }
  [[nodiscard]] Result<void> initialize(shell::App& app, const nlohmann::json& settings) override;
};

}  // namespace kelvo::updater
