/*
 * Checks UTF-8 one sequence at a time and shortens text without splitting a character. The
 * validity check advances by the length each decoding step reports and stops at the first
 * ill-formed one.
 */
#include "util/utf8.hpp"

#include <cstdint>

namespace kelvo::util {

Utf8Sequence next_utf8_sequence(std::string_view bytes) noexcept {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {.length = 1, .valid = true};
  std::size_t continuations = 0;
  // The second byte's range carries the shortest-form, surrogate and upper-limit rules.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    // 0xE0 with a lower second byte would be an overlong form; 0xED with a higher one would be a
    // surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {.length = 1, .valid = false};
  }
  std::size_t length = 1;
  while (length <= continuations && length < bytes.size()) {
    const auto next = static_cast<std::uint8_t>(bytes[length]);
    // The offending byte is not counted, so it can start the next sequence: E2 82 41 gives length
    // 2, invalid.
    if (next < low || next > high) break;
    low = 0x80;
    high = 0xBF;
    ++length;
  }
  return {.length = length, .valid = length == continuations + 1};
}

bool is_valid_utf8(std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    if (static_cast<std::uint8_t>(bytes[0]) < 0x80) {
      bytes.remove_prefix(1);
      continue;
    }
    const Utf8Sequence sequence = next_utf8_sequence(bytes);
    if (!sequence.valid) return false;
    bytes.remove_prefix(sequence.length);
  }
  return true;
}

std::string_view utf8_prefix(std::string_view text, std::size_t limit) noexcept {
  if (text.size() <= limit) return text;
  // text[end] is the first byte dropped. Cutting C3 A9 at 1 finds a continuation byte there and
  // backs up to 0.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace kelvo::util
