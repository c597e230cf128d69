#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo::shell {

// What the pointer did on a tray icon, in physical screen pixels.
struct TrayEvent {
  enum class Type { Click, DoubleClick };
  enum class Button { Left, Right, Middle };
  enum class State { Down, Up };
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };

  Type type = Type::Click;
  Button button = Button::Left;
  State state = State::Up;  // clicks only
  double x = 0, y = 0;      // the pointer
  Rect rect;                // the icon's area, when the platform tells it
};

// The message the page's tray handler receives:
//   {"type":"Click","id":"…","button":"Left","buttonState":"Up","position":{"x":…,"y":…},"rect":{…}}
[[nodiscard]] nlohmann::json tray_event_json(std::string_view tray_id, const TrayEvent& event);

}  // namespace kelvo::shell
