/*
 * Keeps a graph of menu nodes in which a parent owns its items through shared pointers and an item
 * points back at its parents through raw `holders_` entries. Insertion runs its checks first,
 * walking down for height and size and up for depth and places, and then changes both ends of the
 * link. Removal and destruction drop the matching back pointers, which the upward walks rely on.
 */
#include "shell/menu/menu_node.hpp"

#include <algorithm>
#include <array>

namespace kelvo::shell {
namespace {

// Indexed by the value of `MenuKind`, so the order must match the enumeration; `Normal`, the
// third, goes by "MenuItem".
constexpr std::array<std::string_view, 6> menu_kind_names{"Menu",  "Submenu", "MenuItem",
                                                          "Check", "Icon",    "Predefined"};

}  // namespace

std::string_view menu_kind_name(MenuKind kind) { return menu_kind_names[static_cast<std::size_t>(kind)]; }

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  const auto it = std::ranges::find(menu_kind_names, name);
  if (it == menu_kind_names.end()) return std::nullopt;
  return static_cast<MenuKind>(it - menu_kind_names.begin());
}

MenuNode::~MenuNode() {
  // Items may outlive this node through other owners. One held twice is met twice here, which
  // clears both of its entries.
  for (const auto& item : items_) item->forget_holder(this);
}

void MenuNode::forget_holder(const MenuNode* holder) {
  const auto it = std::ranges::find(holders_, holder);
  // Erases a single entry, because a second one for the same holder stands for another place in
  // it.
  if (it != holders_.end()) holders_.erase(it);
}

int MenuNode::height(std::map<const MenuNode*, int>& known) const {
  if (const auto it = known.find(this); it != known.end()) return it->second;
  int below = 0;
  for (const auto& item : items_) below = std::max(below, item->height(known));
  // A node without items gives 1; a menu holding a submenu that holds one plain item gives 3.
  return known[this] = below + 1;
}

int MenuNode::depth(std::map<const MenuNode*, int>& known) const {
  if (const auto it = known.find(this); it != known.end()) return it->second;
  int above = 0;
  for (const MenuNode* holder : holders_) above = std::max(above, holder->depth(known));
  return known[this] = above + 1;
}

std::uint64_t MenuNode::shown_size(std::map<const MenuNode*, std::uint64_t>& known) const {
  if (const auto it = known.find(this); it != known.end()) return it->second;
  std::uint64_t size = 1;
  // Stopping at one past the limit (4097) still shows that the limit is passed, and keeps the sums
  // far from overflow.
  for (const auto& item : items_) size = std::min(size + item->shown_size(known), max_shown_items + 1);
  return known[this] = size;
}

std::uint64_t MenuNode::places(std::map<const MenuNode*, std::uint64_t>& known,
                               std::map<const MenuNode*, std::uint64_t>& tops_size) const {
  if (const auto it = known.find(this); it != known.end()) return it->second;
  std::uint64_t count = 0;
  if (holders_.empty()) {
    std::map<const MenuNode*, std::uint64_t> sizes;
    // A node nobody holds is a top: it counts as one place, and its whole size is left in
    // `tops_size` for check_insert to add up.
    tops_size[this] = shown_size(sizes);
    count = 1;
  }
  // A holder listed twice adds its places twice, as the node shows twice in it.
  for (const MenuNode* holder : holders_) count = std::min(count + holder->places(known, tops_size), max_shown_items + 1);
  return known[this] = count;
}

Result<void> MenuNode::check_insert(const MenuNode& item, std::size_t position) const {
  if (!holds_items()) return fail("a `" + std::string(menu_kind_name(kind_)) + "` holds no items");
  if (item.kind() == MenuKind::Menu) return fail("a `Menu` cannot be an item; use a `Submenu`");
  // Refusing a link that would close a cycle is what lets the recursive walks end.
  if (item.contains(*this)) return fail("a submenu cannot contain itself");
  std::map<const MenuNode*, int> heights, depths;
  // The two counts meet at the new link without overlapping: this node at depth 2 and an item of
  // height 3 make 5 levels.
  if (depth(depths) + item.height(heights) > max_depth) {
    return fail("a menu may have at most " + std::to_string(max_depth) + " levels");
  }
  std::map<const MenuNode*, std::uint64_t> places_known, tops_size, sizes;
  // Every place this node shows in gains the whole item: 3 places and an item of size 5 add 15,
  // and tops of 10 and 20 bring the total to 45. Both factors are capped, so the product fits. The
  // call to places also fills `tops_size` for the loop below.
  const std::uint64_t added = places(places_known, tops_size) * item.shown_size(sizes);
  std::uint64_t shown = added;
  for (const auto& [top, size] : tops_size) shown += size;
  if (shown > max_shown_items) {
    return fail("a menu may show at most " + std::to_string(max_shown_items) + " items");
  }
  if (position > items_.size()) {
    return fail("position " + std::to_string(position) + " is past the end of the menu (" +
                std::to_string(items_.size()) + " items)");
  }
  return {};
}

Result<void> MenuNode::insert(std::shared_ptr<MenuNode> item, std::size_t position) {
  if (auto allowed = check_insert(*item, position); !allowed) return allowed;
  // Must come before the move below, which leaves `item` empty.
  item->holders_.push_back(this);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
  return {};
}

bool MenuNode::remove(const MenuNode& item) {
  const auto it = std::ranges::find_if(items_, [&](const auto& held) { return held.get() == &item; });
  if (it == items_.end()) return false;
  (*it)->forget_holder(this);
  // Comes after the back pointer is dropped, since erasing may release the last reference and
  // destroy the item.
  items_.erase(it);
  return true;
}

std::shared_ptr<MenuNode> MenuNode::remove_at(std::size_t position) {
  if (position >= items_.size()) return nullptr;
  // Holding the pointer here keeps the item alive through the erase, so its back pointer can still
  // be dropped.
  auto removed = std::move(items_[position]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  removed->forget_holder(this);
  return removed;
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view id) const {
  for (const auto& item : items_) {
    // An item is compared before its own subtree; the id of the node the search starts from is not
    // compared.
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
