#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/menu/accelerator.hpp"
#include "shell/menu/menu_node.hpp"

namespace kelvo::shell {

// A key the user pressed in a web view, as its engine reports it: the modifiers held (Accelerator::Modifier
// bits) and the canonical names the key goes by (the "=+" key of a US keyboard is both "Equal" and "Plus").
struct PressedKey {
  std::uint8_t modifiers = 0;
  std::vector<std::string> names;

  [[nodiscard]] bool is(const Accelerator& accelerator) const;
};

// The item of a window's menu bar whose shortcut the key is: an item of the page's own kinds (not a
// predefined one, whose keys the web view handles itself), enabled, under enabled submenus only; the first
// depth first. Null when none. The model bounds the walk (MenuNode::max_depth, max_shown_items).
[[nodiscard]] std::shared_ptr<MenuNode> menu_item_for_key(const MenuNode& bar, const PressedKey& key);

}  // namespace kelvo::shell
