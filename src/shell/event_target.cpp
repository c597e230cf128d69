/*
 * Reads the addressee of an event from a page's JSON and matches listeners against it. A plain
 * string or an object becomes a kind with a label; the same kind of value can be turned into a
 * listener's address, and that address is later compared with the target of an emitted event.
 * Labels and event names are bounded in bytes here, and a refusal carries its reason as text.
 */
#include "shell/event_target.hpp"

#include <array>

#include "shell/page_limits.hpp"
#include "util/json_reader.hpp"

namespace kelvo::shell {
namespace {

// In the order of the Kind enumerators, because from_json casts the index of the matched name
// straight to Kind: "Window" is index 2 and so Kind::Window.
constexpr std::array<std::string_view, 4> target_kind_names = {"Any", "AnyLabel", "Window", "Webview"};

bool is_event_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == ':' || c == '_';
}

}  // namespace

Result<EventTarget> EventTarget::from_json(const nlohmann::json& value) {
  using util::json_reader::describe;
  using util::json_reader::invalid_type_message;
  // Labels are kept with the listeners that answer to them.
  const auto checked_label = [](const nlohmann::json& label) -> Result<std::string> {
    // Needs a string, as get_ref throws on another type; both callers check is_string first.
    const auto& text = label.get_ref<const std::string&>();
    if (text.size() > page_limits::label_bytes) return fail(page_limits::too_long_label_text());
    return text;
  };
  if (value.is_string()) {
    auto label = checked_label(value);
    if (!label) return error_of(label);
    return EventTarget{Kind::AnyLabel, std::move(*label)};
  }
  if (!value.is_object()) return fail(invalid_type_message(describe(value), "a target label or map"));
  const auto kind_member = value.find("kind");
  if (kind_member == value.end()) return fail(util::json_reader::missing_field_message("kind"));
  auto kind =
      util::json_reader::read_variant(*kind_member, std::span<const std::string_view>(target_kind_names));
  if (!kind) return error_of(kind);
  EventTarget target{static_cast<Kind>(*kind), {}};
  // Returns before the label is looked up, so a label given along with "Any" is ignored, whatever
  // its type.
  if (target.kind == Kind::Any) return target;
  const auto label = value.find("label");
  if (label == value.end()) return fail(util::json_reader::missing_field_message("label"));
  if (!label->is_string()) return fail(invalid_type_message(describe(*label), "a string"));
  auto checked = checked_label(*label);
  if (!checked) return error_of(checked);
  target.label = std::move(*checked);
  return target;
}

ListenerAddress ListenerAddress::named(const EventTarget& target) {
  switch (target.kind) {
    case EventTarget::Kind::Any:
      return everything();
    case EventTarget::Kind::AnyLabel:
      return {false, target.label, target.label};
    case EventTarget::Kind::Window:
      // The unset side matches nothing, since an empty optional never equals a string, not even an
      // empty one.
      return {false, target.label, std::nullopt};
    case EventTarget::Kind::Webview:
      return {false, std::nullopt, target.label};
  }
  return everything();
}

bool ListenerAddress::answers_to(const EventTarget& target) const {
  if (any) return true;
  switch (target.kind) {
    case EventTarget::Kind::Any:
      return true;
    case EventTarget::Kind::AnyLabel:
      // With window "main" and webview "side", AnyLabel "side" matches here, while Window "side"
      // does not.
      return window == target.label || webview == target.label;
    case EventTarget::Kind::Window:
      return window == target.label;
    case EventTarget::Kind::Webview:
      return webview == target.label;
  }
  return false;
}

Result<void> check_event_name(std::string_view name) {
  // The empty test is needed because all_of is true for an empty range.
  if (name.empty() || !std::all_of(name.begin(), name.end(), is_event_name_character)) {
    return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`, and not be empty");
  }
  if (name.size() > page_limits::event_name_bytes) return fail(page_limits::too_long_event_name_text());
  return {};
}

}  // namespace kelvo::shell
