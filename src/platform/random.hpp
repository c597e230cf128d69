#pragma once

#include <cstdint>
#include <span>

#include "util/error.hpp"

namespace kelvo::platform {

// Fills `bytes` from the operating system's random source.
[[nodiscard]] Result<void> fill_random(std::span<std::uint8_t> bytes);

}  // namespace kelvo::platform
