#pragma once

#include <string_view>

#include "permissions/gate.hpp"
#include "shell/extension.hpp"

namespace kelvo::shell {

// `plugin:__channel__|fetch`: the page collects a large channel message with it. Open to every page.
class ChannelDataGroup final : public Extension {
 public:
  static constexpr std::string_view group_name = permissions::channel_extension;
  [[nodiscard]] std::string_view name() const override { return group_name; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override;
};

}  // namespace kelvo::shell
