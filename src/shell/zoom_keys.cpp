#include "shell/zoom_keys.hpp"

#include <array>

namespace kelvo::shell {
namespace {

constexpr std::array zoom_levels{0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                 1.25, 1.5,  1.75, 2.0, 2.5,  3.0, 4.0, 5.0};
// Levels a hair apart are one level: a zoom set elsewhere may be off by rounding.
constexpr double same_level = 0.001;

}  // namespace

std::optional<ZoomStep> zoom_step_of(const PressedKey& key) {
  // "+" is a shifted key on many layouts.
  const bool shifted = key.modifiers == (Accelerator::Control | Accelerator::Shift);
  if (key.modifiers != Accelerator::Control && !shifted) return std::nullopt;
  for (const auto& name : key.names) {
    if (name == "Plus" || (name == "Equal" && !shifted)) return ZoomStep::In;
    if (shifted) continue;
    if (name == "Minus") return ZoomStep::Out;
    if (name == "0") return ZoomStep::Reset;
  }
  return std::nullopt;
}

double zoom_level_after(double level, ZoomStep step) {
  switch (step) {
    case ZoomStep::Reset:
      return 1.0;
    case ZoomStep::In:
      for (const double next : zoom_levels) {
        if (next > level + same_level) return next;
      }
      return zoom_levels.back();
    case ZoomStep::Out:
      for (auto it = zoom_levels.rbegin(); it != zoom_levels.rend(); ++it) {
        if (*it < level - same_level) return *it;
      }
      return zoom_levels.front();
  }
  return level;
}

}  // namespace kelvo::shell
