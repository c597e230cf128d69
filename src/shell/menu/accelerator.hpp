#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::shell {

// A keyboard shortcut of a menu item, read from text such as "CmdOrCtrl+Shift+Q".
struct Accelerator {
  enum Modifier : std::uint8_t { Shift = 1, Control = 2, Alt = 4, Super = 8 };

  std::uint8_t modifiers = 0;
  std::string key;  // the key's canonical name: "Q", "7", "F5", "PageUp", "Plus", …

  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Modifiers and one key joined by '+', case-insensitive. "CmdOrCtrl", "CommandOrControl", "Ctrl" and
// "Control" are the Control key on these platforms; "Cmd", "Command", "Super" and "Meta" the Super key.
[[nodiscard]] Result<Accelerator> parse_accelerator(std::string_view text);

// The accelerator as GTK names it (gtk_accelerator_parse), e.g. "<Shift><Control>q".
[[nodiscard]] std::string gtk_accelerator_text(const Accelerator& accelerator);

// The accelerator as Windows menus show it after a tab, e.g. "Ctrl+Shift+Q".
[[nodiscard]] std::string win32_accelerator_text(const Accelerator& accelerator);

}  // namespace kelvo::shell
