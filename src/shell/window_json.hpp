#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "shell/command_args.hpp"
#include "shell/native_windows.hpp"

namespace kelvo::shell {

// The page's view of window geometry: {x, y}, {width, height}, and monitors as
// {name, position, size, workArea: {position, size}, scaleFactor}.
[[nodiscard]] nlohmann::ordered_json to_json(const ScreenPoint& point);
[[nodiscard]] nlohmann::ordered_json to_json(const ScreenSize& size);
[[nodiscard]] nlohmann::ordered_json to_json(const Monitor& monitor);
[[nodiscard]] nlohmann::ordered_json to_json(const std::optional<Monitor>& monitor);  // null when none
[[nodiscard]] std::string_view theme_name(Theme theme);

// A theme as a page argument names it: "light" or "dark".
template <>
struct ArgumentValue<Theme> {
  static Result<Theme> read(const nlohmann::json& value);
};

}  // namespace kelvo::shell
