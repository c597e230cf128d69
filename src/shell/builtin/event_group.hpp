#pragma once

#include "shell/extension.hpp"

namespace kelvo::shell {

// `plugin:event|…`: the page's side of the event bus (App::events()).
class EventGroup final : public Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "event"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override;
};

}  // namespace kelvo::shell
