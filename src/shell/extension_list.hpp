#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/extension.hpp"

namespace kelvo::shell {

// Extensions in registration order; a name is held at most once.
class ExtensionList {
 public:
  // Registering a name that is already present drops the old entry and appends the new one.
  void add(std::unique_ptr<Extension> extension);

  [[nodiscard]] Extension* find(std::string_view name) const;
  [[nodiscard]] const std::vector<std::unique_ptr<Extension>>& entries() const { return entries_; }

 private:
  std::vector<std::unique_ptr<Extension>> entries_;
};

}  // namespace kelvo::shell
