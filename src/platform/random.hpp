#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::platform {

// Fills `bytes` from the operating system's random source.
[[nodiscard]] Result<void> fill_random(std::span<std::uint8_t> bytes);

// `length` symbols of `alphabet` (at most 256 of them), each equally likely, from the same source.
[[nodiscard]] Result<std::string> random_text(std::string_view alphabet, std::size_t length);

}  // namespace kelvo::platform
