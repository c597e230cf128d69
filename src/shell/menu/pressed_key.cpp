/*
 * Matches a pressed key against the shortcuts in a menu tree, going down into submenus and
 * stopping at the first hit.
 */
#include "shell/menu/pressed_key.hpp"

#include <algorithm>

namespace kelvo::shell {

bool PressedKey::is(const Accelerator& accelerator) const {
  // The modifiers must be equal, not merely included: Ctrl+Shift+C does not match a Ctrl+C
  // shortcut.
  return accelerator.modifiers == modifiers && std::ranges::find(names, accelerator.key) != names.end();
}

std::shared_ptr<MenuNode> menu_item_for_key(const MenuNode& bar, const PressedKey& key) {
  for (const auto& item : bar.items()) {
    if (item->kind() == MenuKind::Predefined || !item->enabled) continue;
    if (item->holds_items()) {
      if (auto found = menu_item_for_key(*item, key)) return found;
    } else if (item->accelerator && key.is(*item->accelerator)) {
      return item;
    }
  }
  return nullptr;
}

}  // namespace kelvo::shell
