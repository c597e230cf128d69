#include "shell/bridge/invoke_key.hpp"

#include <array>
#include <cstdint>

#include "platform/random.hpp"
#include "util/z85.hpp"

namespace kelvo::shell {

Result<InvokeKey> InvokeKey::generate() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = platform::fill_random(bytes); !filled) return error_of(filled);
  return InvokeKey(util::z85_encode(bytes));
}

bool InvokeKey::matches(std::string_view candidate) const {
  // Every byte is looked at whatever the outcome; only the length may end the comparison early, and the
  // length of a key is no secret.
  if (candidate.size() != text_.size()) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    difference |= static_cast<unsigned char>(text_[i]) ^ static_cast<unsigned char>(candidate[i]);
  }
  return difference == 0;
}

}  // namespace kelvo::shell
