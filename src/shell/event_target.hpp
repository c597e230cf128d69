#pragma once

// Whom an event is addressed to, and what a listener answers to.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/command_args.hpp"
#include "shell/webview_ref.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

// The address of an emitted event. In page arguments: {"kind": "Any"}, {"kind": "AnyLabel", "label": L},
// {"kind": "Window", "label": L}, {"kind": "Webview", "label": L}, or a plain string L (= AnyLabel L).
struct EventTarget {
  enum class Kind { Any, AnyLabel, Window, Webview };
  Kind kind = Kind::Any;
  std::string label;

  // The target a page argument describes; the error text is the reason alone.
  [[nodiscard]] static Result<EventTarget> from_json(const nlohmann::json& value);
};

// What a listener answers to: events addressed to anyone, or to a window or web-view label. A page's
// listener answers by default to its own window's and web view's labels.
struct ListenerAddress {
  bool any = false;
  std::optional<std::string> window;
  std::optional<std::string> webview;

  static ListenerAddress everything() { return {.any = true, .window = {}, .webview = {}}; }
  static ListenerAddress of(const WebviewRef& webview) { return {false, webview.window_label, webview.webview_label}; }
  // The address a listen target names: Any answers to everything, AnyLabel L to both labels L.
  static ListenerAddress named(const EventTarget& target);

  [[nodiscard]] bool answers_to(const EventTarget& target) const;
};

// Event names may hold only ASCII letters and digits, "-", "/", ":" and "_", and are never empty. The error
// text is the reason alone.
[[nodiscard]] Result<void> check_event_name(std::string_view name);

// An event's name as a page argument gives it, checked.
struct EventName {
  std::string text;
};

template <>
struct ArgumentValue<EventName> {
  static Result<EventName> read(const nlohmann::json& value) {
    auto text = ArgumentValue<std::string>::read(value);
    if (!text) return error_of(text);
    if (auto checked = check_event_name(*text); !checked) return error_of(checked);
    return EventName{std::move(*text)};
  }
};

template <>
struct ArgumentValue<EventTarget> {
  static Result<EventTarget> read(const nlohmann::json& value) { return EventTarget::from_json(value); }
};

}  // namespace kelvo::shell
