#pragma once

#include "shell/extension.hpp"

namespace kelvo::shell {

// `plugin:resources|close`: the page lets go of a native object it holds by resource id, whatever its kind.
class ResourcesGroup final : public Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "resources"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override;
};

}  // namespace kelvo::shell
