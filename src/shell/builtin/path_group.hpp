#pragma once

#include <string_view>
#include <vector>

#include "shell/extension.hpp"

namespace kelvo::shell {

// `plugin:path|…`: the user's well-known folders, and path text taken apart and put together with the
// platform's own rules (Windows rules on Windows, posix rules elsewhere).
class PathGroup final : public Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "path"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override;

  // The names of the group's commands, each once.
  [[nodiscard]] static std::vector<std::string_view> command_names();
};

}  // namespace kelvo::shell
