/*
 * Decides which monitor a point or a window belongs to, from rectangles in desktop coordinates. A
 * window goes by its largest overlap and falls back to the primary monitor, which itself falls
 * back to the first in the list.
 */
#include "shell/screen_geometry.hpp"

#include <algorithm>

namespace kelvo::shell {

bool ScreenRect::contains(double x, double y) const {
  const double left = position.x;
  const double top = position.y;
  // With monitors at x 0 and 1920, the first 1920 wide, x = 1920 is only in the second, so
  // neighbours never both claim a point.
  return x >= left && y >= top && x < left + size.width && y < top + size.height;
}

std::uint64_t ScreenRect::overlap(const ScreenRect& other) const {
  // 64-bit edges: a position near the limit plus a size must not wrap.
  const auto span = [](std::int64_t a, std::int64_t a_length, std::int64_t b, std::int64_t b_length) {
    // Spans 0 to 1920 and 1800 to 2600 share 120. Disjoint spans come out negative and are clamped
    // to 0, since two negative sides would multiply into a positive area.
    return std::max<std::int64_t>(0, std::min(a + a_length, b + b_length) - std::max(a, b));
  };
  const auto width = span(position.x, size.width, other.position.x, other.size.width);
  const auto height = span(position.y, size.height, other.position.y, other.size.height);
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

std::optional<Monitor> monitor_at(std::span<const Monitor> monitors, double x, double y) {
  const auto it = std::ranges::find_if(monitors, [&](const Monitor& m) { return m.area.contains(x, y); });
  if (it == monitors.end()) return std::nullopt;
  return *it;
}

std::optional<Monitor> primary_monitor(std::span<const Monitor> monitors) {
  const auto it = std::ranges::find_if(monitors, &Monitor::primary);
  if (it != monitors.end()) return *it;
  if (!monitors.empty()) return monitors.front();
  return std::nullopt;
}

std::optional<Monitor> monitor_of(std::span<const Monitor> monitors, const ScreenRect& window) {
  const Monitor* best = nullptr;
  std::uint64_t best_overlap = 0;
  for (const Monitor& monitor : monitors) {
    const auto overlap = monitor.area.overlap(window);
    // Strictly greater: on a tie the earlier monitor stays, and one that merely touches the window
    // is not picked.
    if (overlap > best_overlap) {
      best = &monitor;
      best_overlap = overlap;
    }
  }
  if (best != nullptr) return *best;
  // Reached when the window is off every monitor or has no area; the result is empty only for an
  // empty list.
  return primary_monitor(monitors);
}

void ensure_one_primary(std::vector<Monitor>& monitors) {
  if (!monitors.empty() && std::ranges::none_of(monitors, &Monitor::primary)) monitors.front().primary = true;
}

}  // namespace kelvo::shell
