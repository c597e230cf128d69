#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kelvo::shell {

struct ImageExtent {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  [[nodiscard]] std::uint64_t pixels() const { return width * height; }
  friend bool operator==(const ImageExtent&, const ImageExtent&) = default;
};

// The size an encoded image states before its pixels, for PNG, JPEG, GIF, BMP and ICO: read by us, so an
// image can be refused or counted before a decoder allocates anything. For an ICO, the largest of its
// images; for a GIF, the screen together with the first frame. Nothing for other formats, for a header cut
// short, or for one that states no size (a JPEG whose height comes later); the decoder's own check holds
// those.
[[nodiscard]] std::optional<ImageExtent> read_image_header(std::span<const std::uint8_t> bytes);

}  // namespace kelvo::shell
