/*
 * Converts window geometry, monitors and themes to the JSON the page sees, and reads a theme back
 * from a page argument.
 */
#include "shell/window_json.hpp"

#include <array>
#include <span>

#include "util/json_reader.hpp"

namespace kelvo::shell {

nlohmann::ordered_json to_json(const ScreenPoint& point) { return {{"x", point.x}, {"y", point.y}}; }

nlohmann::ordered_json to_json(const ScreenSize& size) { return {{"width", size.width}, {"height", size.height}}; }

nlohmann::ordered_json to_json(const Monitor& monitor) {
  // A monitor without a name gets an explicit null, so the key is present either way.
  return {
      {"name", monitor.name ? nlohmann::ordered_json(*monitor.name) : nlohmann::ordered_json()},
      {"position", to_json(monitor.area.position)},
      {"size", to_json(monitor.area.size)},
      {"workArea", {{"position", to_json(monitor.work_area.position)}, {"size", to_json(monitor.work_area.size)}}},
      {"scaleFactor", monitor.scale_factor},
  };
}

nlohmann::ordered_json to_json(const std::optional<Monitor>& monitor) { return monitor ? to_json(*monitor) : nullptr; }

std::string_view theme_name(Theme theme) { return theme == Theme::Dark ? "dark" : "light"; }

Result<Theme> ArgumentValue<Theme>::read(const nlohmann::json& value) {
  static constexpr std::array<std::string_view, 2> names{"light", "dark"};
  // Yields a position in `names`, so that order and the comparison below must change together:
  // "light" is 0, "dark" is 1.
  auto index = util::json_reader::read_variant(value, std::span<const std::string_view>(names));
  if (!index) return error_of(index);
  return *index == 0 ? Theme::Light : Theme::Dark;
}

}  // namespace kelvo::shell
