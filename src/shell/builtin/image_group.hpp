#pragma once

#include "shell/extension.hpp"

namespace kelvo::shell {

// `plugin:image|…`: images the page makes from RGBA pixels, encoded bytes or a file, and reads back.
class ImageGroup final : public Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "image"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override;
};

}  // namespace kelvo::shell
