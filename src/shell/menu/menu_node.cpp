#include "shell/menu/menu_node.hpp"

#include <algorithm>
#include <array>

namespace kelvo::shell {
namespace {

constexpr std::array<std::string_view, 6> kind_names{"Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined"};

}  // namespace

std::string_view menu_kind_name(MenuKind kind) { return kind_names[static_cast<std::size_t>(kind)]; }

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  const auto it = std::ranges::find(kind_names, name);
  if (it == kind_names.end()) return std::nullopt;
  return static_cast<MenuKind>(it - kind_names.begin());
}

Result<void> MenuNode::check_insert(const MenuNode& item, std::size_t position) const {
  if (!holds_items()) return fail("a `" + std::string(menu_kind_name(kind_)) + "` holds no items");
  if (item.kind() == MenuKind::Menu) return fail("a `Menu` cannot be an item; use a `Submenu`");
  if (item.contains(*this)) return fail("a submenu cannot contain itself");
  if (position > items_.size()) {
    return fail("position " + std::to_string(position) + " is past the end of the menu (" +
                std::to_string(items_.size()) + " items)");
  }
  return {};
}

Result<void> MenuNode::insert(std::shared_ptr<MenuNode> item, std::size_t position) {
  if (auto allowed = check_insert(*item, position); !allowed) return allowed;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
  return {};
}

bool MenuNode::remove(const MenuNode& item) {
  const auto it = std::ranges::find_if(items_, [&](const auto& held) { return held.get() == &item; });
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

std::shared_ptr<MenuNode> MenuNode::remove_at(std::size_t position) {
  if (position >= items_.size()) return nullptr;
  auto removed = std::move(items_[position]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  return removed;
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view id) const {
  for (const auto& item : items_) {
    if (item->id() == id) return item;
    if (auto below = item->find(id)) return below;
  }
  return nullptr;
}

bool MenuNode::contains(const MenuNode& node) const {
  if (&node == this) return true;
  return std::ranges::any_of(items_, [&](const auto& item) { return item->contains(node); });
}

}  // namespace kelvo::shell
