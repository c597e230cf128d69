#pragma once

#include "shell/extension.hpp"

namespace kelvo {

// The flag this extension keeps in the application state.
struct FrameRateSettings {
  bool enabled = false;
};

// Frame-rate tuning for another desktop platform's web view. Here it only keeps its `enabled` flag and
// looks it up for each new web view; it offers the page no commands.
class FrameRateExtension final : public shell::Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "macos-fps"; }
  [[nodiscard]] Result<void> initialize(shell::App& app, const nlohmann::json& settings) override;
  void on_webview_created(shell::App& app, std::string_view label) override;
};

}  // namespace kelvo
