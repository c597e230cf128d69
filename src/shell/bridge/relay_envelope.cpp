/*
 * Takes an envelope apart from front to back: take_line cuts one line at a time off the same view,
 * so the reads must keep the envelope's order. The first piece that does not fit ends the read
 * with nothing, and no half-filled call gets out.
 */
#include "shell/bridge/relay_envelope.hpp"

#include <charconv>

namespace kelvo::shell {
namespace {

// The next line of `text`, which it leaves after the line's break; nothing when no break follows.
std::optional<std::string_view> take_line(std::string_view& text) {
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return line;
}

}  // namespace

std::optional<RelayedCall> read_relay_envelope(std::string_view text) {
  RelayedCall call;
  const auto main_frame = take_line(text);
  if (!main_frame || (*main_frame != "1" && *main_frame != "0")) return std::nullopt;
  call.document.main_frame = *main_frame == "1";
  const auto id = take_line(text);
  if (!id) return std::nullopt;
  call.document.id = *id;
  const auto count_text = take_line(text);
  if (!count_text || count_text->empty()) return std::nullopt;
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(count_text->data(), count_text->data() + count_text->size(), count);
  // from_chars stops at the first character that is no digit, so "3x" is refused by the end check.
  // The count is bounded before it sizes the reserve below.
  if (error != std::errc() || end != count_text->data() + count_text->size() || count > max_relayed_ancestors) {
    return std::nullopt;
  }
  call.document.ancestor_origins.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto ancestor = take_line(text);
    if (!ancestor) return std::nullopt;
    call.document.ancestor_origins.emplace_back(*ancestor);
  }
  const auto origin = take_line(text);
  // A missing origin leaves the address empty too, so one test covers both.
  const auto url = origin ? take_line(text) : std::nullopt;
  if (!url) return std::nullopt;
  call.document.origin = *origin;
  call.document.url = *url;
  // The rest is the message, line breaks included; it may be empty.
  call.message = text;
  return call;
}

}  // namespace kelvo::shell
