// The menu model: where items go, what comes out, and what a menu may not hold.
#include <gtest/gtest.h>

#include "shell/menu/default_menu.hpp"
#include "shell/menu/menu_node.hpp"

namespace kelvo::shell {
namespace {

std::shared_ptr<MenuNode> node(MenuKind kind, std::string id) { return std::make_shared<MenuNode>(kind, std::move(id)); }

std::vector<std::string> ids(const MenuNode& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu.items()) out.push_back(item->id());
  return out;
}

TEST(MenuNode, InsertAtTheEdgesAndPastTheEnd) {
  auto menu = node(MenuKind::Menu, "m");
  ASSERT_TRUE(menu->insert(node(MenuKind::Normal, "b"), 0));  // into an empty menu
  ASSERT_TRUE(menu->prepend(node(MenuKind::Normal, "a")));
  ASSERT_TRUE(menu->insert(node(MenuKind::Normal, "c"), 2));  // at the count: the end
  ASSERT_TRUE(menu->append(node(MenuKind::Check, "d")));
  ASSERT_TRUE(menu->insert(node(MenuKind::Normal, "ab"), 1));
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"a", "ab", "b", "c", "d"}));

  const auto past = menu->insert(node(MenuKind::Normal, "x"), 6);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message, "position 6 is past the end of the menu (5 items)");
  EXPECT_EQ(menu->items().size(), 5u);
}

TEST(MenuNode, RemoveAtTheEdgesAndPastTheEnd) {
  auto menu = node(MenuKind::Menu, "m");
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(menu->append(node(MenuKind::Normal, id)));
  EXPECT_EQ(menu->remove_at(3), nullptr);
  EXPECT_EQ(menu->remove_at(2)->id(), "c");
  EXPECT_EQ(menu->remove_at(0)->id(), "a");
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"b"}));
  EXPECT_EQ(menu->remove_at(0)->id(), "b");
  EXPECT_EQ(menu->remove_at(0), nullptr) << "nothing left";

  auto item = node(MenuKind::Normal, "x");
  EXPECT_FALSE(menu->remove(*item));
  ASSERT_TRUE(menu->append(item));
  ASSERT_TRUE(menu->append(item));  // the same item twice: remove takes the first
  EXPECT_TRUE(menu->remove(*item));
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"x"}));
}

TEST(MenuNode, RefusesItemsThatCannotGoThere) {
  auto menu = node(MenuKind::Menu, "m");
  auto outer = node(MenuKind::Submenu, "outer");
  auto inner = node(MenuKind::Submenu, "inner");
  ASSERT_TRUE(outer->append(inner));
  ASSERT_TRUE(menu->append(outer));
  struct Case {
    std::shared_ptr<MenuNode> into, item;
    std::string message;
  };
  const Case cases[] = {
      {outer, outer, "a submenu cannot contain itself"},
      {inner, outer, "a submenu cannot contain itself"},
      {outer, node(MenuKind::Menu, "other"), "a `Menu` cannot be an item; use a `Submenu`"},
      {node(MenuKind::Normal, "n"), node(MenuKind::Normal, "x"), "a `MenuItem` holds no items"},
      {node(MenuKind::Predefined, "p"), node(MenuKind::Normal, "x"), "a `Predefined` holds no items"},
  };
  for (const auto& c : cases) {
    const auto inserted = c.into->append(c.item);
    ASSERT_FALSE(inserted) << c.message;
    EXPECT_EQ(inserted.error().message, c.message);
  }
}

// Chained one call at a time, submenus could otherwise nest without end, and every walk over the menu
// recurses once per level.
TEST(MenuNode, NoMenuGrowsPastTheDepthLimitWhicheverWayItIsChained) {
  const std::string refusal = "a menu may have at most 64 levels";
  // Downwards: each new submenu goes into the deepest one of a menu.
  auto menu = node(MenuKind::Menu, "m");
  auto deepest = menu;
  for (int level = 2; level <= MenuNode::max_depth; ++level) {
    auto next = node(MenuKind::Submenu, "s" + std::to_string(level));
    ASSERT_TRUE(deepest->append(next)) << level;
    deepest = next;
  }
  const auto one_more = deepest->append(node(MenuKind::Normal, "x"));
  ASSERT_FALSE(one_more);
  EXPECT_EQ(one_more.error().message, refusal);

  // Upwards: each chain goes into a new submenu, which is not yet in any menu.
  auto top = node(MenuKind::Submenu, "t1");
  for (int level = 2; level <= MenuNode::max_depth; ++level) {
    auto holder = node(MenuKind::Submenu, "t" + std::to_string(level));
    ASSERT_TRUE(holder->append(top)) << level;
    top = holder;
  }
  auto refused = menu->append(top);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, refusal);
  auto holder = node(MenuKind::Submenu, "over");
  refused = holder->append(top);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, refusal);

  // A node shared by two menus counts its deepest place; taking it out of that one frees the room.
  auto shallow = node(MenuKind::Menu, "shallow");
  auto shared = node(MenuKind::Submenu, "shared");
  ASSERT_TRUE(shallow->append(shared));
  auto parent = menu;
  while (parent->items().front() != deepest) parent = parent->items().front();
  ASSERT_TRUE(parent->append(shared));  // at level 64, beside the deepest submenu
  refused = shared->append(node(MenuKind::Normal, "x"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, refusal);
  ASSERT_TRUE(parent->remove(*shared));
  EXPECT_TRUE(shared->append(node(MenuKind::Normal, "x")));
}

TEST(MenuNode, FindsItemsBelowSubmenusDepthFirst) {
  auto menu = node(MenuKind::Menu, "m");
  auto file = node(MenuKind::Submenu, "file");
  ASSERT_TRUE(file->append(node(MenuKind::Normal, "open")));
  ASSERT_TRUE(menu->append(file));
  ASSERT_TRUE(menu->append(node(MenuKind::Normal, "open")));  // a later item with the same id
  EXPECT_EQ(menu->find("open"), file->items().front());
  EXPECT_EQ(menu->find("file"), file);
  EXPECT_EQ(menu->find("m"), nullptr) << "only items are searched";
}

TEST(MenuNode, DefaultMenuHasEditViewAndWindowOfPredefinedItems) {
  int last = 0;
  const auto menu = make_default_menu([&] { return std::to_string(++last); });
  std::vector<std::string> texts;
  for (const auto& submenu : menu->items()) texts.push_back(submenu->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Edit", "View", "Window"}));
  const auto& edit = menu->items().front()->items();
  ASSERT_EQ(edit.size(), 8u);
  EXPECT_EQ(edit[3]->predefined, PredefinedItem::Cut);
  EXPECT_EQ(edit[3]->text, "Cut");
  EXPECT_EQ(edit[2]->predefined, PredefinedItem::Separator);
}

}  // namespace
}  // namespace kelvo::shell
