/*
 * Turns a virtual-key code into accelerator key names: digits, letters and function keys are
 * computed from their ranges, the rest looked up in a table.
 */
#include "shell/menu/virtual_key.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace kelvo::shell {
namespace {

// A name may stand under two codes, since the numeric keypad repeats keys of the main block: 0x6D
// and 0xBD both give "Minus".
constexpr std::array<std::pair<unsigned, std::string_view>, 30> named_virtual_keys{{
    {0x08, "Backspace"}, {0x09, "Tab"},       {0x0D, "Enter"},        {0x1B, "Escape"},     {0x20, "Space"},
    {0x21, "PageUp"},    {0x22, "PageDown"},  {0x23, "End"},          {0x24, "Home"},       {0x25, "Left"},
    {0x26, "Up"},        {0x27, "Right"},     {0x28, "Down"},         {0x2D, "Insert"},     {0x2E, "Delete"},
    {0x6B, "Plus"},      {0x6D, "Minus"},     {0x6E, "Period"},       {0x6F, "Slash"},      {0xBA, "Semicolon"},
    {0xBC, "Comma"},     {0xBD, "Minus"},     {0xBE, "Period"},       {0xBF, "Slash"},      {0xC0, "Backquote"},
    {0xDB, "BracketLeft"}, {0xDC, "Backslash"}, {0xDD, "BracketRight"}, {0xDE, "Quote"},
    {0xE2, "Backslash"},
}};

}  // namespace

std::vector<std::string> accelerator_names_of_virtual_key(unsigned virtual_key) {
  // These codes equal the ASCII characters, so 0x41 is "A".
  if ((virtual_key >= '0' && virtual_key <= '9') || (virtual_key >= 'A' && virtual_key <= 'Z')) {
    return {std::string(1, static_cast<char>(virtual_key))};
  }
  // Keypad digits share the main row's names: 0x65 gives "5".
  if (virtual_key >= 0x60 && virtual_key <= 0x69) return {std::string(1, static_cast<char>('0' + virtual_key - 0x60))};
  // 0x7B gives 0x7B - 0x70 + 1 = 12, so "F12"; 0x87 is F24.
  if (virtual_key >= 0x70 && virtual_key <= 0x87) return {"F" + std::to_string(virtual_key - 0x70 + 1)};
  // VK_OEM_PLUS is the key showing "=" and "+" on most layouts.
  if (virtual_key == 0xBB) return {"Equal", "Plus"};
  for (const auto& [code, name] : named_virtual_keys) {
    if (code == virtual_key) return {std::string(name)};
  }
  return {};
}

}  // namespace kelvo::shell
