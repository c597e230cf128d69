/*
 * Builds an id from 32 random hexadecimal digits of 4 bits each, or passes the failure on.
 */
#include "shell/random_id.hpp"

#include "platform/random.hpp"

namespace kelvo::shell {

std::optional<std::string> random_id() {
  auto id = platform::random_text("0123456789abcdef", 32);  // 128 bits
  if (!id) return std::nullopt;
  return std::move(*id);
}

}  // namespace kelvo::shell
