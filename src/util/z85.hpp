#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kelvo::util {

// Z85 text of `bytes` (a multiple of 4 bytes long): 5 characters for every 4 bytes.
std::string z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace kelvo::util
