#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "shell/menu/menu_node.hpp"

namespace kelvo::shell {

// The WM_COMMAND ids of menu items: an item keeps its id for as long as it lives.
class Win32MenuCommands {
 public:
  UINT id_of(const std::shared_ptr<MenuNode>& item);
  // The item behind `id`; null when unknown or gone.
  [[nodiscard]] std::shared_ptr<MenuNode> item(UINT id) const;

 private:
  std::map<const MenuNode*, UINT> ids_;
  std::map<UINT, std::weak_ptr<MenuNode>> items_;
  UINT next_id_ = 1;
};

enum class Win32MenuShape { Bar, Popup };

// An HMENU made from the model, with the item bitmaps it shows; destroyed together.
class Win32Menu {
 public:
  Win32Menu(const MenuNode& menu, Win32MenuShape shape, Win32MenuCommands& commands);
  ~Win32Menu();
  Win32Menu(const Win32Menu&) = delete;
  Win32Menu& operator=(const Win32Menu&) = delete;

  [[nodiscard]] HMENU handle() const { return menu_; }
  // Hands the HMENU over (a window's menu bar is destroyed with its window); the bitmaps stay here.
  HMENU release();

 private:
  HMENU fill(const MenuNode& menu, HMENU target, Win32MenuCommands& commands);

  HMENU menu_ = nullptr;
  std::vector<HBITMAP> bitmaps_;
};

}  // namespace kelvo::shell
