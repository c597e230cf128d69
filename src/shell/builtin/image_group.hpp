#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/extension.hpp"

namespace kelvo::shell {

// `plugin:image|…`: images the page makes from RGBA pixels, encoded bytes or a file, and reads back.
class ImageGroup final : public Extension {
 public:
  // `from_path` reads regular files of at most this size (16 MiB) and nothing else.
  static constexpr std::uint64_t max_file_bytes = 16 * 1024 * 1024;

  [[nodiscard]] std::string_view name() const override { return "image"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override;

  // The names of the group's commands, each once.
  [[nodiscard]] static std::vector<std::string_view> command_names();
};

}  // namespace kelvo::shell
