#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/channel.hpp"
#include "shell/image.hpp"
#include "shell/menu/accelerator.hpp"
#include "shell/menu/predefined_item.hpp"
#include "shell/page_allowance.hpp"
#include "shell/resource_table.hpp"

namespace kelvo::shell {

enum class MenuKind { Menu, Submenu, Normal, Check, Icon, Predefined };

// The names the page uses for the kinds: "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined".
[[nodiscard]] std::string_view menu_kind_name(MenuKind kind);
[[nodiscard]] std::optional<MenuKind> menu_kind_from_name(std::string_view name);

// A menu or one of its items, as the page built it. Native menus are made from this model (and remade
// when it changes), so the model is what the page reads back. UI thread only.
class MenuNode final : public Resource {
 public:
  // How many levels a menu may have, counting the menu itself: every walk over a menu (reading it back,
  // finding an item, building the native menu) recurses once per level, so no page can make one deeper,
  // however it chains submenus it made before.
  static constexpr int max_depth = 64;
  // How many items the native menus of every menu above a node may have together, a shared submenu
  // counted once for each place it shows in: sharing would otherwise multiply a few nodes into millions.
  static constexpr std::uint64_t max_shown_items = page_limits::menu_items;

  MenuNode(MenuKind kind, std::string id) : kind_(kind), id_(std::move(id)) {}
  // A node is shared by every menu that holds it and knows them, so it cannot be copied.
  MenuNode(const MenuNode&) = delete;
  MenuNode& operator=(const MenuNode&) = delete;
  ~MenuNode() override;

  [[nodiscard]] MenuKind kind() const { return kind_; }
  [[nodiscard]] const std::string& id() const { return id_; }
  // Menus and submenus hold items; the others are items only.
  [[nodiscard]] bool holds_items() const { return kind_ == MenuKind::Menu || kind_ == MenuKind::Submenu; }
  // Whether the item is drawn enabled: predefined items have no enabled state of their own.
  [[nodiscard]] bool shown_enabled() const { return kind_ == MenuKind::Predefined || enabled; }

  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::shared_ptr<const Image> icon;
  PredefinedItem predefined = PredefinedItem::Separator;
  // Where the item's activations go ({id} messages); absent for items nobody listens to.
  std::optional<Channel> handler;
  // The resource id the page knows the node by, 0 before it has one.
  std::uint32_t rid = 0;
  // Its share of the page's menu items.
  AllowanceHold hold;

  [[nodiscard]] const std::vector<std::shared_ptr<MenuNode>>& items() const { return items_; }

  // Puts `item` before the item at `position` (the end when it equals the count). Fails past the end, for
  // a node that holds no items, for a top-level menu as an item, for an item that would contain itself and
  // for one that would make some menu deeper than max_depth.
  [[nodiscard]] Result<void> insert(std::shared_ptr<MenuNode> item, std::size_t position);
  // Whether insert would succeed, changing nothing.
  [[nodiscard]] Result<void> check_insert(const MenuNode& item, std::size_t position) const;
  [[nodiscard]] Result<void> append(std::shared_ptr<MenuNode> item) { return insert(std::move(item), items_.size()); }
  [[nodiscard]] Result<void> prepend(std::shared_ptr<MenuNode> item) { return insert(std::move(item), 0); }
  // Removes the first occurrence of `item`; false when it is not a direct item.
  bool remove(const MenuNode& item);
  // Removes and returns the item at `position`; null past the end.
  std::shared_ptr<MenuNode> remove_at(std::size_t position);
  // The first item with `id` here or in a submenu below, depth first.
  [[nodiscard]] std::shared_ptr<MenuNode> find(std::string_view id) const;
  // Whether `node` is this node or below it.
  [[nodiscard]] bool contains(const MenuNode& node) const;

 private:
  // Levels from this node down to its deepest item, and from the highest menu holding it down to it (both
  // count this node). The nodes form a graph without cycles whose paths are at most max_depth long, so
  // these recurse no deeper than that; `known` keeps shared nodes from being walked twice.
  [[nodiscard]] int height(std::map<const MenuNode*, int>& known) const;
  [[nodiscard]] int depth(std::map<const MenuNode*, int>& known) const;
  // How many native items this node makes (itself and everything below, a shared node once per place), and
  // how many places above it show it; both stop growing past the limit.
  [[nodiscard]] std::uint64_t shown_size(std::map<const MenuNode*, std::uint64_t>& known) const;
  [[nodiscard]] std::uint64_t places(std::map<const MenuNode*, std::uint64_t>& known,
                                     std::map<const MenuNode*, std::uint64_t>& tops_size) const;
  void forget_holder(const MenuNode* holder);

  MenuKind kind_;
  std::string id_;
  std::vector<std::shared_ptr<MenuNode>> items_;
  std::vector<const MenuNode*> holders_;  // one entry per place this node is an item of another
};

}  // namespace kelvo::shell
