#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>
#include <string>

namespace kelvo::shell {

// Desktop coordinates in physical pixels.
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

struct ScreenRect {
  ScreenPoint position;
  ScreenSize size;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;

  // Left and top edges belong to the rectangle, right and bottom ones do not.
  [[nodiscard]] bool contains(double x, double y) const;
  // The area both rectangles cover, in square pixels.
  [[nodiscard]] std::uint64_t overlap(const ScreenRect& other) const;
};

struct Monitor {
  std::optional<std::string> name;
  ScreenRect area;
  ScreenRect work_area;  // without panels and task bars
  double scale_factor = 1;
  bool primary = false;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The monitor whose area holds the point, if any.
[[nodiscard]] std::optional<Monitor> monitor_at(std::span<const Monitor> monitors, double x, double y);
// The monitor a window is on: the one it overlaps most, or when it overlaps none, the primary one.
[[nodiscard]] std::optional<Monitor> monitor_of(std::span<const Monitor> monitors, const ScreenRect& window);
[[nodiscard]] std::optional<Monitor> primary_monitor(std::span<const Monitor> monitors);
// Marks the first monitor primary when the system names none (an X server without a primary output still
// has a first one, which is where new windows go), so that exactly one is.
void ensure_one_primary(std::vector<Monitor>& monitors);

}  // namespace kelvo::shell
