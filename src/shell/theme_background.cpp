#include "shell/theme_background.hpp"

namespace kelvo::shell {

// The --bg colours of own_pages.cpp's style.
Rgb theme_background(Theme theme) {
  return theme == Theme::Dark ? Rgb{0x16, 0x19, 0x1e} : Rgb{0xf4, 0xf5, 0xf7};
}

}  // namespace kelvo::shell
