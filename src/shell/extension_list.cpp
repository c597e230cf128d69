/*
 * Keeps the extensions in one vector and compares names by calling name() on each; a pointer from
 * find dies when its name is registered again.
 */
#include "shell/extension_list.hpp"

#include <algorithm>

namespace kelvo::shell {

void ExtensionList::add(std::unique_ptr<Extension> extension) {
  std::erase_if(entries_, [&](const auto& entry) { return entry->name() == extension->name(); });
  entries_.push_back(std::move(extension));
}

Extension* ExtensionList::find(std::string_view name) const {
  auto it = std::ranges::find_if(entries_, [&](const auto& entry) { return entry->name() == name; });
  return it == entries_.end() ? nullptr : it->get();
}

}  // namespace kelvo::shell
