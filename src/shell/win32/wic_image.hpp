#pragma once

#include <cstdint>
#include <span>

#include "shell/image.hpp"

namespace kelvo::shell {

// Decodes any format the Windows Imaging Component reads (PNG and ICO among them) to straight RGBA; the
// first frame of a multi-image file. `gate` is asked with the size the frame states, before a pixel is
// decoded.
[[nodiscard]] Result<ImageData> decode_with_wic(std::span<const std::uint8_t> bytes, const DecodeGate& gate);

}  // namespace kelvo::shell
