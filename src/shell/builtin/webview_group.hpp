#pragma once

#include <string_view>
#include <vector>

#include "shell/extension.hpp"

namespace kelvo::shell {

// `plugin:webview|…`: the web views, where each sits in its window, and their developer tools. Commands
// take an optional `label`, the calling web view by default.
class WebviewGroup final : public Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "webview"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override;

  // The names of the group's commands, each once.
  [[nodiscard]] static std::vector<std::string_view> command_names();
};

}  // namespace kelvo::shell
