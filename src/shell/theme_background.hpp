#pragma once

#include <cstdint>

#include "shell/theme.hpp"

namespace kelvo::shell {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// What a window and its web view show before the page draws (and where it has not drawn yet, as the
// window grows): the background of the shell's own pages in that theme, so no white flashes in a dark one.
[[nodiscard]] Rgb theme_background(Theme theme);

}  // namespace kelvo::shell
