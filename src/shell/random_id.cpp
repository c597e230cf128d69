#include "shell/random_id.hpp"

#include <array>
#include <cstdint>

#include "platform/random.hpp"

namespace kelvo::shell {

std::optional<std::string> random_id() {
  std::array<std::uint8_t, 16> bytes{};
  if (!platform::fill_random(bytes)) return std::nullopt;
  static constexpr char digits[] = "0123456789abcdef";
  std::string id;
  for (const std::uint8_t byte : bytes) {
    id.push_back(digits[byte >> 4]);
    id.push_back(digits[byte & 15]);
  }
  return id;
}

}  // namespace kelvo::shell
