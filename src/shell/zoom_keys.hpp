#pragma once

#include <optional>

#include "shell/menu/pressed_key.hpp"

namespace kelvo::shell {

// The keyboard's zoom shortcuts, which `zoomHotkeysEnabled` turns on for the page on both engines:
// Ctrl+Plus (or Ctrl+=, or Ctrl+Shift+Plus where "+" is shifted) zooms in, Ctrl+Minus out, Ctrl+0 back to
// 100 %.
enum class ZoomStep { In, Out, Reset };

[[nodiscard]] std::optional<ZoomStep> zoom_step_of(const PressedKey& key);

// The zoom level one step from `level`, along the levels a browser offers (25 % to 500 %).
[[nodiscard]] double zoom_level_after(double level, ZoomStep step);

}  // namespace kelvo::shell
