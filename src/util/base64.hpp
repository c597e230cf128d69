#pragma once

// Base64 with the standard alphabet of RFC 4648, strict in the canonical form: padding is required and
// the last symbol may carry no stray bits, so every byte string has exactly one accepted text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace kelvo::util {

// Fails with "Invalid symbol <byte>, offset <index>.", "Invalid input length: <n>",
// "Invalid last symbol <byte>, offset <index>." or "Invalid padding".
[[nodiscard]] Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// The canonical (padded) text of the bytes.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// The same text, appended to `text`.
void append_base64(std::span<const std::uint8_t> bytes, std::string& text);
std::string base64_encode(std::string_view bytes);

}  // namespace kelvo::util
