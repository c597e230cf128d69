#include "shell/image_header.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kelvo::shell {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool has(Bytes bytes, std::size_t at, std::size_t count) { return at <= bytes.size() && count <= bytes.size() - at; }

std::uint32_t big_endian(Bytes bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

std::uint32_t little_endian(Bytes bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

bool starts_with(Bytes bytes, std::span<const std::uint8_t> prefix) {
  return has(bytes, 0, prefix.size()) && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::optional<ImageExtent> stated(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  return ImageExtent{width, height};
}

// The first chunk is IHDR: width and height, four bytes each, big-endian.
std::optional<ImageExtent> png_extent(Bytes bytes) {
  constexpr std::array<std::uint8_t, 4> ihdr{'I', 'H', 'D', 'R'};
  if (!has(bytes, 8, 16) || !std::equal(ihdr.begin(), ihdr.end(), bytes.begin() + 12)) return std::nullopt;
  return stated(big_endian(bytes, 16, 4), big_endian(bytes, 20, 4));
}

bool is_start_of_frame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Segments up to the first start-of-frame, which holds the height and then the width.
std::optional<ImageExtent> jpeg_extent(Bytes bytes) {
  std::size_t at = 2;
  while (has(bytes, at, 1)) {
    if (bytes[at] != 0xFF) return std::nullopt;
    while (has(bytes, at, 1) && bytes[at] == 0xFF) ++at;  // fill bytes
    if (!has(bytes, at, 1)) return std::nullopt;
    const std::uint8_t marker = bytes[at++];
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA || !has(bytes, at, 2)) return std::nullopt;       // no frame before
    const std::size_t length = big_endian(bytes, at, 2);
    if (length < 2) return std::nullopt;
    if (is_start_of_frame(marker)) {
      if (!has(bytes, at, 7)) return std::nullopt;
      return stated(big_endian(bytes, at + 5, 2), big_endian(bytes, at + 3, 2));
    }
    at += length;
  }
  return std::nullopt;
}

// The logical screen, grown to hold the first frame should that reach past it.
std::optional<ImageExtent> gif_extent(Bytes bytes) {
  if (!has(bytes, 0, 13)) return std::nullopt;
  std::uint64_t width = little_endian(bytes, 6, 2);
  std::uint64_t height = little_endian(bytes, 8, 2);
  const std::uint8_t flags = bytes[10];
  std::size_t at = 13;
  if ((flags & 0x80) != 0) at += 3u << ((flags & 7) + 1);  // the global colour table
  while (has(bytes, at, 1)) {
    const std::uint8_t block = bytes[at];
    if (block == 0x2C) {  // image descriptor
      if (has(bytes, at, 9)) {
        width = std::max<std::uint64_t>(width, std::uint64_t{little_endian(bytes, at + 1, 2)} + little_endian(bytes, at + 5, 2));
        height = std::max<std::uint64_t>(height, std::uint64_t{little_endian(bytes, at + 3, 2)} + little_endian(bytes, at + 7, 2));
      }
      break;
    }
    if (block != 0x21) break;  // the trailer, or something no decoder reads further
    at += 2;                   // introducer and label, then sub-blocks up to an empty one
    while (has(bytes, at, 1) && bytes[at] != 0) at += std::size_t{bytes[at]} + 1;
    ++at;
  }
  return stated(width, height);
}

// A device-independent bitmap header: the old 12-byte one with 16-bit sides, or a later one with signed
// 32-bit sides (a negative height runs top-down). `rows_per_image` is 2 inside an icon, which stacks the
// mask under the colours.
std::optional<ImageExtent> dib_extent(Bytes bytes, std::size_t at, std::uint32_t rows_per_image) {
  if (!has(bytes, at, 4)) return std::nullopt;
  const std::uint32_t header = little_endian(bytes, at, 4);
  if (header == 12) {
    if (!has(bytes, at, 12)) return std::nullopt;
    return stated(little_endian(bytes, at + 4, 2), little_endian(bytes, at + 6, 2) / rows_per_image);
  }
  if (header < 40 || !has(bytes, at, 12)) return std::nullopt;
  const auto width = static_cast<std::int32_t>(little_endian(bytes, at + 4, 4));
  const auto height = static_cast<std::int32_t>(little_endian(bytes, at + 8, 4));
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  return stated(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(std::abs(height)) / rows_per_image);
}

// The largest width and the largest height any of the icon's images states, in the directory or in the
// image's own header (PNG or bitmap): a decoder may pick any of them and believes the image's header.
std::optional<ImageExtent> ico_extent(Bytes bytes) {
  const std::size_t count = little_endian(bytes, 4, 2);
  if (count == 0 || !has(bytes, 6, count * 16)) return std::nullopt;
  ImageExtent largest;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + i * 16;
    ImageExtent listed{bytes[entry] == 0 ? 256u : bytes[entry], bytes[entry + 1] == 0 ? 256u : bytes[entry + 1]};
    const std::size_t offset = little_endian(bytes, entry + 12, 4);
    std::optional<ImageExtent> own;
    if (has(bytes, offset, 1)) {
      const Bytes image = bytes.subspan(offset);
      own = starts_with(image, png_signature) ? png_extent(image) : dib_extent(bytes, offset, 2);
    }
    if (own) listed = {std::max(listed.width, own->width), std::max(listed.height, own->height)};
    largest = {std::max(largest.width, listed.width), std::max(largest.height, listed.height)};
  }
  return largest;
}

}  // namespace

std::optional<ImageExtent> read_image_header(Bytes bytes) {
  constexpr std::array<std::uint8_t, 6> gif87{'G', 'I', 'F', '8', '7', 'a'};
  constexpr std::array<std::uint8_t, 6> gif89{'G', 'I', 'F', '8', '9', 'a'};
  constexpr std::array<std::uint8_t, 2> jpeg{0xFF, 0xD8};
  constexpr std::array<std::uint8_t, 2> bmp{'B', 'M'};
  constexpr std::array<std::uint8_t, 4> icon{0, 0, 1, 0};
  constexpr std::array<std::uint8_t, 4> cursor{0, 0, 2, 0};
  if (starts_with(bytes, png_signature)) return png_extent(bytes);
  if (starts_with(bytes, jpeg)) return jpeg_extent(bytes);
  if (starts_with(bytes, gif87) || starts_with(bytes, gif89)) return gif_extent(bytes);
  if (starts_with(bytes, bmp)) return dib_extent(bytes, 14, 1);
  if (starts_with(bytes, icon) || starts_with(bytes, cursor)) return ico_extent(bytes);
  return std::nullopt;
}

}  // namespace kelvo::shell
