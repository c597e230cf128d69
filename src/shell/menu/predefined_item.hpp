#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace kelvo::shell {

// Menu items whose job the shell knows. Some have a job on another platform only (`Hide`, `HideOthers`,
// `ShowAll`, `Services`, `BringAllToFront`): here they show and do nothing.
enum class PredefinedItem {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  Hide,
  HideOthers,
  ShowAll,
  CloseWindow,
  Quit,
  About,
  Services,
  BringAllToFront,
};

[[nodiscard]] std::string_view predefined_item_name(PredefinedItem item);
[[nodiscard]] std::optional<PredefinedItem> predefined_item_from_name(std::string_view name);
[[nodiscard]] std::span<const std::string_view> predefined_item_names();
// The label an item shows when the page gives none ("Copy", "Select All", …; empty for a separator).
[[nodiscard]] std::string_view predefined_item_default_text(PredefinedItem item);
// The shortcut an item shows, as accelerator text, or empty.
[[nodiscard]] std::string_view predefined_item_default_accelerator(PredefinedItem item);

}  // namespace kelvo::shell
