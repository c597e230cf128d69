#pragma once

#include <string_view>
#include <vector>

#include "shell/extension.hpp"

namespace kelvo::shell {

// `plugin:window|…`: what a window and the monitors look like now (positions, sizes, flags, title, theme),
// the maximise toggle and the window's light or dark theme. Every command takes an optional `label`, the
// calling window by default.
class WindowGroup final : public Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "window"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override;

  // The names of the group's commands, each once.
  [[nodiscard]] static std::vector<std::string_view> command_names();
};

}  // namespace kelvo::shell
