#include "util/byte_array_text.hpp"

#include <array>

namespace kelvo::util {
namespace {

struct Decimal {
  std::array<char, 3> digits{};
  std::uint8_t length = 0;
};

constexpr std::array<Decimal, 256> decimals = [] {
  std::array<Decimal, 256> table{};
  for (int value = 0; value < 256; ++value) {
    Decimal& decimal = table[static_cast<std::size_t>(value)];
    if (value >= 100) decimal.digits[decimal.length++] = static_cast<char>('0' + value / 100);
    if (value >= 10) decimal.digits[decimal.length++] = static_cast<char>('0' + value / 10 % 10);
    decimal.digits[decimal.length++] = static_cast<char>('0' + value % 10);
  }
  return table;
}();

}  // namespace

void append_byte_array_json(std::span<const std::uint8_t> bytes, std::string& out) {
  std::size_t length = 2 + (bytes.empty() ? 0 : bytes.size() - 1);
  for (const std::uint8_t byte : bytes) length += decimals[byte].length;
  const std::size_t start = out.size();
  out.resize(start + length);
  char* at = out.data() + start;
  *at++ = '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) *at++ = ',';
    const Decimal& decimal = decimals[bytes[i]];
    for (std::uint8_t d = 0; d < decimal.length; ++d) *at++ = decimal.digits[d];
  }
  *at = ']';
}

}  // namespace kelvo::util
