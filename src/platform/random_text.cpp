#include <array>

#include "platform/random.hpp"

namespace kelvo::platform {

Result<std::string> random_text(std::string_view alphabet, std::size_t length) {
  if (alphabet.empty() || alphabet.size() > 256) return fail("an alphabet of 1 to 256 symbols is needed");
  // Bytes at or past the largest multiple of the alphabet's size are drawn again, so no symbol is favoured.
  const std::size_t usable = 256 - 256 % alphabet.size();
  std::string text;
  std::array<std::uint8_t, 64> bytes{};
  while (text.size() < length) {
    if (auto filled = fill_random(bytes); !filled) return fail(filled.error().message);
    for (const std::uint8_t byte : bytes) {
      if (byte < usable && text.size() < length) text.push_back(alphabet[byte % alphabet.size()]);
    }
  }
  return text;
}

}  // namespace kelvo::platform
