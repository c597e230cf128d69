/*
 * Encodes each 4-byte group as a big-endian number written in five base-85 digits.
 */
#include "util/z85.hpp"

#include <cassert>

namespace kelvo::util {
namespace {

constexpr char alphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  // The loop takes whole groups only, so a remainder would not be encoded.
  assert(bytes.size() % 4 == 0);
  std::string text;
  text.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | bytes[i + 3];
    char block[5];
    // Remainders come lowest digit first, so the block fills from the back: 00 00 00 56 is 86 and
    // gives "00011".
    for (int k = 4; k >= 0; --k) {
      block[k] = alphabet[value % 85];
      value /= 85;
    }
    text.append(block, 5);
  }
  return text;
}

}  // namespace kelvo::util
