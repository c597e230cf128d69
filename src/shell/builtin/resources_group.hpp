#pragma once

#include <string_view>
#include <vector>

#include "shell/extension.hpp"

namespace kelvo::shell {

// `plugin:resources|close`: the page lets go of a native object it holds by resource id, whatever its kind.
class ResourcesGroup final : public Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "resources"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override;

  // The names of the group's commands, each once.
  [[nodiscard]] static std::vector<std::string_view> command_names();
};

}  // namespace kelvo::shell
