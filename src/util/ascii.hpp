#pragma once

// ASCII without a locale: protocol names, header names, log levels and key words compare their ASCII letters
// only, and numbers in versions and dates are ASCII digits. std::tolower and std::isdigit follow the
// process's locale (which the toolkit sets from the user's) and may answer for bytes above 0x7F; these never
// do.

#include <string>
#include <string_view>

namespace kelvo::util {

[[nodiscard]] constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

[[nodiscard]] constexpr char ascii_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] inline std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

[[nodiscard]] constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace kelvo::util
