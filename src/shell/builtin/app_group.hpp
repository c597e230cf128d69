#pragma once

#include <string_view>
#include <vector>

#include "shell/extension.hpp"

namespace kelvo::shell {

// `plugin:app|…`: what the page may read about the application, and its listeners of application events.
class AppGroup final : public Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "app"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override;

  // The names of the group's commands, each once.
  [[nodiscard]] static std::vector<std::string_view> command_names();
};

}  // namespace kelvo::shell
