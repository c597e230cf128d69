/*
 * Answers questions about predefined menu items from one constant table whose row number is the
 * enumeration value. Going from an item to its name, label or shortcut is a direct index, while
 * going from a name to an item searches the rows and casts the index back. The views returned
 * point at string literals, so they stay valid for the whole run.
 */
#include "shell/menu/predefined_item.hpp"

#include <array>
#include <cstddef>

namespace kelvo::shell {
namespace {

struct Description {
  std::string_view name;
  std::string_view text;
  std::string_view accelerator;
};

// In the enumeration's order.
constexpr std::array<Description, 18> descriptions{{
    {"Separator", "", ""},
    {"Copy", "Copy", "CmdOrCtrl+C"},
    {"Cut", "Cut", "CmdOrCtrl+X"},
    {"Paste", "Paste", "CmdOrCtrl+V"},
    {"SelectAll", "Select All", "CmdOrCtrl+A"},
    {"Undo", "Undo", "CmdOrCtrl+Z"},
    {"Redo", "Redo", "CmdOrCtrl+Y"},
    {"Minimize", "Minimize", ""},
    {"Maximize", "Maximize", ""},
    {"Fullscreen", "Toggle Full Screen", "F11"},
    {"Hide", "Hide", ""},
    {"HideOthers", "Hide Others", ""},
    {"ShowAll", "Show All", ""},
    {"CloseWindow", "Close Window", "Alt+F4"},
    {"Quit", "Quit", "CmdOrCtrl+Q"},
    {"About", "About", ""},
    {"Services", "Services", ""},
    {"BringAllToFront", "Bring All to Front", ""},
}};

// Copies the name column into an array of its own at compile time, because a span needs the names
// side by side.
constexpr std::array<std::string_view, descriptions.size()> names = [] {
  std::array<std::string_view, descriptions.size()> out{};
  for (std::size_t i = 0; i < descriptions.size(); ++i) out[i] = descriptions[i].name;
  return out;
}();

}  // namespace

// The index is not checked, so a new enumerator needs a row at the same position.
std::string_view predefined_item_name(PredefinedItem item) { return descriptions[static_cast<std::size_t>(item)].name; }

std::optional<PredefinedItem> predefined_item_from_name(std::string_view name) {
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    // The match is exact: "Copy" is found at index 1 and gives `Copy`, while "copy" gives none.
    if (descriptions[i].name == name) return static_cast<PredefinedItem>(i);
  }
  return std::nullopt;
}

std::span<const std::string_view> predefined_item_names() { return names; }

std::string_view predefined_item_default_text(PredefinedItem item) {
  return descriptions[static_cast<std::size_t>(item)].text;
}

std::string_view predefined_item_default_accelerator(PredefinedItem item) {
  return descriptions[static_cast<std::size_t>(item)].accelerator;
}

}  // namespace kelvo::shell
