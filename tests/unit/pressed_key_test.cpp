// Which item of a window's menu bar a pressed key names, and the names a Windows virtual key goes by.
#include <gtest/gtest.h>

#include "shell/menu/pressed_key.hpp"
#include "shell/menu/virtual_key.hpp"
#include "shell/zoom_keys.hpp"

namespace kelvo::shell {
namespace {

// Makes a menu node for the tables below. A null accelerator leaves the node without one; any
// other text must parse, because the result is dereferenced unchecked.
std::shared_ptr<MenuNode> keyed(MenuKind kind, const std::string& id, const char* accelerator) {
  auto node = std::make_shared<MenuNode>(kind, id);
  if (accelerator != nullptr) node->accelerator = *parse_accelerator(accelerator);
  return node;
}

// Builds a key press as the window would see it: the names come from the virtual key lookup, so
// these tests cover the lookup and the matching together.
PressedKey press(std::uint8_t modifiers, unsigned virtual_key) {
  return {.modifiers = modifiers, .names = accelerator_names_of_virtual_key(virtual_key)};
}

constexpr std::uint8_t ctrl = Accelerator::Control;
constexpr std::uint8_t shift = Accelerator::Shift;
constexpr std::uint8_t alt = Accelerator::Alt;

TEST(PressedKey, NamesTheFirstEnabledItemOfThePagesKindsUnderEnabledSubmenus) {
  auto bar = std::make_shared<MenuNode>(MenuKind::Menu, "bar");
  auto file = keyed(MenuKind::Submenu, "file", nullptr);
  // The submenu itself is disabled while its item `hidden` is not. Ctrl+H must still find nothing,
  // so the search may not enter a disabled submenu.
  auto off = keyed(MenuKind::Submenu, "off", nullptr);
  off->enabled = false;
  // Enabled and with a matching accelerator, yet Ctrl+C must not return it: predefined items are
  // passed over because of their kind.
  auto copy = keyed(MenuKind::Predefined, "copy", "CmdOrCtrl+C");
  copy->predefined = PredefinedItem::Copy;
  auto disabled = keyed(MenuKind::Normal, "disabled", "Ctrl+D");
  disabled->enabled = false;
  // Covers `CmdOrCtrl` as plain Ctrl. The later item `again` uses the same keys spelled `Ctrl+O`,
  // so the two compete for one key press.
  ASSERT_TRUE(file->append(keyed(MenuKind::Normal, "open", "CmdOrCtrl+O")));
  ASSERT_TRUE(file->append(keyed(MenuKind::Check, "wrap", "Alt+W")));
  ASSERT_TRUE(file->append(keyed(MenuKind::Icon, "save", "Ctrl+Shift+S")));
  // The key 0xBB goes by both `Equal` and `Plus`, and the keypad key by `Plus`. Matching any one
  // of a key's names is enough, so both reach this item.
  ASSERT_TRUE(file->append(keyed(MenuKind::Normal, "zoom", "CmdOrCtrl+Plus")));
  ASSERT_TRUE(file->append(keyed(MenuKind::Normal, "help", "F1")));
  ASSERT_TRUE(file->append(copy));
  ASSERT_TRUE(file->append(disabled));
  ASSERT_TRUE(file->append(keyed(MenuKind::Normal, "again", "Ctrl+O")));  // the first one wins
  ASSERT_TRUE(off->append(keyed(MenuKind::Normal, "hidden", "Ctrl+H")));
  ASSERT_TRUE(bar->append(file));
  ASSERT_TRUE(bar->append(off));

  struct Case {
    PressedKey key;
    const char* item;  // none: no item
  };
  const Case cases[] = {
      {press(ctrl, 'O'), "open"},
      {press(ctrl | shift, 'O'), nullptr},  // modifiers match exactly
      {press(0, 'O'), nullptr},
      {press(alt, 'W'), "wrap"},
      {press(ctrl | shift, 'S'), "save"},
      {press(ctrl, 0xBB), "zoom"},  // the "=+" key
      {press(ctrl, 0x6B), "zoom"},  // the keypad's plus
      {press(0, 0x70), "help"},
      {press(ctrl, 'C'), nullptr},  // the web view's own key
      {press(ctrl, 'D'), nullptr},
      {press(ctrl, 'H'), nullptr},
      {press(ctrl, 0x11), nullptr},  // Ctrl alone
  };
  for (const auto& c : cases) {
    const auto found = menu_item_for_key(*bar, c.key);
    // A missing item is compared as the text `none`, which no node here uses as its id. The
    // message guards against keys without names, such as Ctrl alone, and casts the modifiers
    // because a `uint8_t` would print as a character.
    EXPECT_EQ(found ? found->id() : "none", c.item ? c.item : "none")
        << (c.key.names.empty() ? "" : c.key.names.front()) << " " << int(c.key.modifiers);
  }
}

TEST(PressedKey, VirtualKeysGoByTheCanonicalNames) {
  // Keypad keys share names with the main block: 0x63 gives `3`, and both 0xBD and 0x6D give
  // `Minus`. Modifier keys on their own give an empty list, so they can never match an
  // accelerator.
  const std::pair<unsigned, std::vector<std::string>> cases[] = {
      {'A', {"A"}},         {'7', {"7"}},       {0x63, {"3"}},           {0x70, {"F1"}},    {0x87, {"F24"}},
      {0x0D, {"Enter"}},    {0x1B, {"Escape"}}, {0x2E, {"Delete"}},      {0x21, {"PageUp"}}, {0x25, {"Left"}},
      {0xBB, {"Equal", "Plus"}}, {0xBD, {"Minus"}}, {0x6D, {"Minus"}},   {0xBC, {"Comma"}}, {0xDE, {"Quote"}},
      {0x10, {}},           {0x11, {}},         {0x5B, {}},
  };
  for (const auto& [key, names] : cases) EXPECT_EQ(accelerator_names_of_virtual_key(key), names) << key;
}

TEST(ZoomKeys, CtrlPlusMinusAndZeroStepAlongTheBrowsersLevels) {
  EXPECT_EQ(zoom_step_of(press(ctrl, 0xBB)), ZoomStep::In);
  EXPECT_EQ(zoom_step_of(press(ctrl, 0x6B)), ZoomStep::In);
  EXPECT_EQ(zoom_step_of(press(ctrl, 0xBD)), ZoomStep::Out);
  EXPECT_EQ(zoom_step_of(press(ctrl, '0')), ZoomStep::Reset);
  EXPECT_EQ(zoom_step_of(press(ctrl, 0x60)), ZoomStep::Reset);
  // Shift is accepted for zooming in only, since some layouts need it to type a plus. The same
  // modifier with minus or zero gives no step, as the next lines show.
  EXPECT_EQ(zoom_step_of(press(ctrl | shift, 0xBB)), ZoomStep::In);  // "+" on the "=+" key
  EXPECT_FALSE(zoom_step_of(press(ctrl | shift, 0xBD)));
  EXPECT_FALSE(zoom_step_of(press(ctrl | shift, '0')));
  EXPECT_FALSE(zoom_step_of(press(0, 0xBB)));
  EXPECT_FALSE(zoom_step_of(press(ctrl, 'P')));

  EXPECT_DOUBLE_EQ(zoom_level_after(1.0, ZoomStep::In), 1.1);
  EXPECT_DOUBLE_EQ(zoom_level_after(1.0, ZoomStep::Out), 0.9);
  // A level between two steps moves to the next step in the direction asked: 1.3 goes out to 1.25,
  // and 1.2500001 goes in to 1.5.
  EXPECT_DOUBLE_EQ(zoom_level_after(1.3, ZoomStep::Out), 1.25);
  EXPECT_DOUBLE_EQ(zoom_level_after(1.2500001, ZoomStep::In), 1.5);
  // At either end the level stays put: 5.0 is the largest and 0.25 the smallest.
  EXPECT_DOUBLE_EQ(zoom_level_after(5.0, ZoomStep::In), 5.0);
  EXPECT_DOUBLE_EQ(zoom_level_after(0.25, ZoomStep::Out), 0.25);
  EXPECT_DOUBLE_EQ(zoom_level_after(2.5, ZoomStep::Reset), 1.0);
}

}  // namespace
}  // namespace kelvo::shell
