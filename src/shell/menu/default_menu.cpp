/*
 * Builds a fixed menu tree: a root with Edit, View and Window submenus, filled with predefined
 * items under their default texts. Every node, separators included, takes its id from the caller's
 * next_id.
 */
#include "shell/menu/default_menu.hpp"

#include <initializer_list>

namespace kelvo::shell {
namespace {

std::shared_ptr<MenuNode> submenu(const std::function<std::string()>& next_id, std::string text,
                                  std::initializer_list<PredefinedItem> items) {
  auto node = std::make_shared<MenuNode>(MenuKind::Submenu, next_id());
  node->text = std::move(text);
  for (const PredefinedItem item : items) {
    auto predefined = std::make_shared<MenuNode>(MenuKind::Predefined, next_id());
    predefined->predefined = item;
    predefined->text = std::string(predefined_item_default_text(item));
    (void)node->append(std::move(predefined));
  }
  return node;
}

}  // namespace

std::shared_ptr<MenuNode> make_default_menu(const std::function<std::string()>& next_id) {
  using enum PredefinedItem;
  // Ids are drawn in tree order, the root first and each submenu before its own items, so Edit
  // gets the second id and Undo the third.
  auto menu = std::make_shared<MenuNode>(MenuKind::Menu, next_id());
  (void)menu->append(submenu(next_id, "Edit", {Undo, Redo, Separator, Cut, Copy, Paste, Separator, SelectAll}));
  (void)menu->append(submenu(next_id, "View", {Fullscreen}));
  (void)menu->append(submenu(next_id, "Window", {Minimize, Maximize, Separator, CloseWindow}));
  return menu;
}

}  // namespace kelvo::shell
