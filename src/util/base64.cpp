#include "util/base64.hpp"

#include <array>

namespace kelvo::util {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t invalid = 0xFF;
constexpr char pad = '=';

constexpr std::array<std::uint8_t, 256> decode_table = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(invalid);
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}();

std::uint8_t value_of(char c) { return decode_table[static_cast<unsigned char>(c)]; }

std::unexpected<Error> invalid_symbol(std::size_t offset, char c) {
  return fail("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
              std::to_string(offset) + ".");
}

}  // namespace

// The errors follow one fixed scan so that a given bad text always reports the same fault:
//  1. A length of 4k+1 whose last byte is neither a symbol nor "=" reports that last byte first.
//  2. Every quad but the last is read in order; any non-symbol there, "=" included, is reported.
//  3. In the last (1 to 4 byte) group: "=" in its first two places is an invalid symbol; a symbol after
//     "=" reports the first "=" of the group; any other non-symbol is reported where it stands.
//  4. Fewer than two symbols in the last group: invalid length (the count of symbols read).
//  5. Symbols plus "=" in the last group not a multiple of four (missing or extra padding): invalid padding.
//  6. Bits of the last symbol that no output byte takes must be zero, else invalid last symbol.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  const std::size_t length = text.size();
  const std::size_t remainder = length % 4;
  if (remainder == 1 && text.back() != pad && value_of(text.back()) == invalid) {
    return invalid_symbol(length - 1, text.back());
  }
  // The last group is left for the suffix rules even when it is a complete quad: it may hold padding.
  std::size_t body = length - remainder;
  if (remainder == 0 && body >= 4) body -= 4;

  std::vector<std::uint8_t> bytes;
  bytes.reserve(length / 4 * 3 + 3);
  for (std::size_t at = 0; at < body; at += 4) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint8_t value = value_of(text[at + i]);
      if (value == invalid) return invalid_symbol(at + i, text[at + i]);
      word = (word << 6) | value;
    }
    bytes.push_back(static_cast<std::uint8_t>(word >> 16));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word));
  }

  std::array<std::uint8_t, 4> symbols{};
  std::size_t symbol_count = 0;
  std::size_t pad_count = 0;
  std::size_t first_pad = 0;
  char last_symbol = 0;
  for (std::size_t at = body; at < length; ++at) {
    const char c = text[at];
    if (c == pad) {
      if (at - body < 2) return invalid_symbol(at, c);
      if (pad_count == 0) first_pad = at;
      ++pad_count;
      continue;
    }
    if (pad_count > 0) return invalid_symbol(first_pad, pad);
    const std::uint8_t value = value_of(c);
    if (value == invalid) return invalid_symbol(at, c);
    last_symbol = c;
    symbols[symbol_count++] = value;
  }
  if (length > 0 && symbol_count < 2)
    return fail("Invalid input length: " + std::to_string(body + symbol_count));
  if ((symbol_count + pad_count) % 4 != 0) return fail("Invalid padding");

  const std::uint32_t word = (std::uint32_t{symbols[0]} << 18) | (std::uint32_t{symbols[1]} << 12) |
                             (std::uint32_t{symbols[2]} << 6) | std::uint32_t{symbols[3]};
  const std::size_t tail_bytes = symbol_count * 6 / 8;
  const std::uint32_t unused_bits = 0xFFFFFFu >> (tail_bytes * 8);
  if ((word & unused_bits) != 0) {
    return fail("Invalid last symbol " + std::to_string(static_cast<unsigned char>(last_symbol)) +
                ", offset " + std::to_string(body + symbol_count - 1) + ".");
  }
  for (std::size_t i = 0; i < tail_bytes; ++i)
    bytes.push_back(static_cast<std::uint8_t>(word >> (16 - 8 * i)));
  return bytes;
}

void append_base64(std::span<const std::uint8_t> bytes, std::string& text) {
  text.reserve(text.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t word =
        (std::uint32_t{bytes[at]} << 16) | (std::uint32_t{bytes[at + 1]} << 8) | bytes[at + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(alphabet[(word >> shift) & 63]);
  }
  const std::size_t rest = bytes.size() - at;
  if (rest > 0) {
    std::uint32_t word = std::uint32_t{bytes[at]} << 16;
    if (rest == 2) word |= std::uint32_t{bytes[at + 1]} << 8;
    text.push_back(alphabet[(word >> 18) & 63]);
    text.push_back(alphabet[(word >> 12) & 63]);
    text.push_back(rest == 2 ? alphabet[(word >> 6) & 63] : pad);
    text.push_back(pad);
  }
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  append_base64(bytes, text);
  return text;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace kelvo::util
