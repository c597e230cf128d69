#pragma once

#include <cstddef>
#include <string_view>

namespace kelvo::util {

// One step of decoding: the sequence that starts `bytes` (which is not empty). A well-formed sequence is one
// code point; an ill-formed one is the longest start of a sequence that could still have been well-formed
// (at least one byte), which a decoder replaces with a single U+FFFD.
struct Utf8Sequence {
  std::size_t length = 0;
  bool valid = false;
};
[[nodiscard]] Utf8Sequence next_utf8_sequence(std::string_view bytes) noexcept;

// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

// The longest start of `text` of at most `limit` bytes that does not end inside a character.
[[nodiscard]] std::string_view utf8_prefix(std::string_view text, std::size_t limit) noexcept;

}  // namespace kelvo::util
