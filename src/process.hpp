#pragma once

#include "shell/extension.hpp"

namespace kelvo {

// Lets the page end or restart the shell. It has no settings of its own.
class ProcessExtension final : public shell::Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "process"; }
  [[nodiscard]] Result<void> initialize(shell::App& /*app*/, const nlohmann::json& /*settings*/) override {
    return {};
  }
};

}  // namespace kelvo
