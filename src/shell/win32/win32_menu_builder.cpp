/*
 * Builds native Windows menus from a tree of menu nodes and maps command ids back to those nodes.
 * Filling a menu walks its items, takes an id for each one that is not a separator, and recurses
 * for submenus. The id table holds nodes weakly, so it does not keep a removed item alive. Icon
 * bitmaps belong to the menu object, not to the native menu, and have to outlive its use.
 */
#include "shell/win32/win32_menu_builder.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/wide_text.hpp"

namespace kelvo::shell {
namespace {

// A menu-sized bitmap of the icon: 32-bit premultiplied BGRA, as menus draw with alpha.
HBITMAP menu_bitmap(const ImageData& image) {
  const int size = GetSystemMetrics(SM_CXSMICON);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size;
  // Negative height makes the rows run top-down, matching the source's order.
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Nearest pixel of the source.
      const std::size_t sx = static_cast<std::size_t>(x) * image.width / static_cast<std::size_t>(size);
      const std::size_t sy = static_cast<std::size_t>(y) * image.height / static_cast<std::size_t>(size);
      // With a 32-pixel-wide image and a size of 16, x = 5 reads source column 5 * 32 / 16 = 10.
      const std::uint8_t* in = &image.rgba[(sy * image.width + sx) * 4];
      std::uint8_t* pixel = &out[(static_cast<std::size_t>(y) * size + x) * 4];
      // Each colour is scaled by alpha while red and blue swap: red 200 at alpha 128 becomes 200 *
      // 128 / 255 = 100.
      pixel[0] = static_cast<std::uint8_t>(in[2] * in[3] / 255);
      pixel[1] = static_cast<std::uint8_t>(in[1] * in[3] / 255);
      pixel[2] = static_cast<std::uint8_t>(in[0] * in[3] / 255);
      pixel[3] = in[3];
    }
  }
  return bitmap;
}

std::wstring item_text(const MenuNode& node) {
  std::string text = node.text;
  std::optional<Accelerator> accelerator = node.accelerator;
  if (node.kind() == MenuKind::Predefined) {
    // A predefined item's default accelerator, when it parses, replaces the node's own.
    if (auto shown = parse_accelerator(predefined_item_default_accelerator(node.predefined))) accelerator = *shown;
  }
  // Windows menus put the text after a tab in a separate column for shortcuts.
  if (accelerator) text += "\t" + win32_accelerator_text(*accelerator);
  return platform::widen(text);
}

}  // namespace

UINT Win32MenuCommands::id_of(const std::shared_ptr<MenuNode>& item) {
  const auto known = ids_.find(item.get());
  if (known != ids_.end()) {
    const auto held = items_.find(known->second);
    // The table is keyed by address, and a new node may reuse the address of one that is gone.
    // Comparing the locked pointer keeps it from inheriting the old node's id.
    if (held != items_.end() && held->second.lock() == item) return known->second;
  }
  // Menu ids are 16 bits in WM_COMMAND; ids of items that are gone are dropped before wrapping around.
  if (next_id_ > 0xEFFF) {
    std::erase_if(items_, [](const auto& entry) { return entry.second.expired(); });
    std::erase_if(ids_, [&](const auto& entry) { return !items_.contains(entry.second); });
    next_id_ = 1;
    while (items_.contains(next_id_)) ++next_id_;
  }
  const UINT id = next_id_++;
  ids_[item.get()] = id;
  items_[id] = item;
  return id;
}

std::shared_ptr<MenuNode> Win32MenuCommands::item(UINT id) const {
  const auto it = items_.find(id);
  // Null both for an unknown id and for an item that no longer exists.
  return it == items_.end() ? nullptr : it->second.lock();
}

Win32Menu::Win32Menu(const MenuNode& menu, Win32MenuShape shape, Win32MenuCommands& commands) {
  menu_ = fill(menu, shape == Win32MenuShape::Bar ? CreateMenu() : CreatePopupMenu(), commands);
}

Win32Menu::~Win32Menu() {
  // The menu goes before the bitmaps its items refer to; DestroyMenu takes the submenus along.
  if (menu_ != nullptr) DestroyMenu(menu_);
  for (HBITMAP bitmap : bitmaps_) DeleteObject(bitmap);
}

// Passes the menu handle to the caller, who must then see to its destruction. The bitmaps stay
// with this object, so it has to live as long as the menu is shown.
HMENU Win32Menu::release() {
  HMENU menu = menu_;
  menu_ = nullptr;
  return menu;
}

HMENU Win32Menu::fill(const MenuNode& menu, HMENU target, Win32MenuCommands& commands) {
  UINT position = 0;
  for (const auto& item : menu.items()) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    // Declared outside the branch because info points into it until InsertMenuItemW has run.
    std::wstring text;
    if (item->kind() == MenuKind::Predefined && item->predefined == PredefinedItem::Separator) {
      info.fMask = MIIM_FTYPE;
      info.fType = MFT_SEPARATOR;
    } else {
      text = item_text(*item);
      info.fMask = MIIM_STRING | MIIM_STATE | MIIM_ID;
      info.dwTypeData = text.data();
      info.wID = commands.id_of(item);
      const bool enabled = item->shown_enabled();
      info.fState = (enabled ? MFS_ENABLED : MFS_DISABLED) | (item->checked ? MFS_CHECKED : MFS_UNCHECKED);
      if (item->holds_items()) {
        info.fMask |= MIIM_SUBMENU;
        // The submenu is filled completely before its parent item is inserted; its bitmaps join
        // the same list.
        info.hSubMenu = fill(*item, CreatePopupMenu(), commands);
      }
      if (item->kind() == MenuKind::Icon && item->icon) {
        if (HBITMAP bitmap = menu_bitmap(item->icon->data())) {
          bitmaps_.push_back(bitmap);
          info.fMask |= MIIM_BITMAP;
          info.hbmpItem = bitmap;
        }
      }
    }
    InsertMenuItemW(target, position++, TRUE, &info);
  }
  return target;
}

}  // namespace kelvo::shell
