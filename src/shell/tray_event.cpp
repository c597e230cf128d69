/*
 * Turns a tray icon event into the JSON object for the page, with pointer position and icon area
 * as nested objects.
 */
#include "shell/tray_event.hpp"

#include <string>

namespace kelvo::shell {
namespace {

std::string_view button_name(TrayEvent::Button button) {
  switch (button) {
    case TrayEvent::Button::Left:
      return "Left";
    case TrayEvent::Button::Right:
      return "Right";
    case TrayEvent::Button::Middle:
      break;
  }
  // After the switch, so that every path returns a name.
  return "Middle";
}

}  // namespace

nlohmann::json tray_event_json(std::string_view tray_id, const TrayEvent& event) {
  nlohmann::json message{
      {"type", event.type == TrayEvent::Type::Click ? "Click" : "DoubleClick"},
      {"id", std::string(tray_id)},
      {"button", button_name(event.button)},
  };
  // A double click carries no buttonState key, whatever the event's state field holds.
  if (event.type == TrayEvent::Type::Click) message["buttonState"] = event.state == TrayEvent::State::Down ? "Down" : "Up";
  message["position"] = {{"x", event.x}, {"y", event.y}};
  // Sent even when the platform gave no area; an untouched rect arrives as four zeros.
  message["rect"] = {{"position", {{"x", event.rect.x}, {"y", event.rect.y}}},
                     {"size", {{"width", event.rect.width}, {"height", event.rect.height}}}};
  return message;
}

}  // namespace kelvo::shell
