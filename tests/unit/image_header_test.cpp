// The image header reader on the test images and on crafted headers: the size each format states, and
// nothing where a header is cut short, states no size or is of a format not read.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "read_file.hpp"
#include "shell/image_header.hpp"

namespace kelvo {
namespace {

using shell::ImageExtent;
using shell::read_image_header;
using Bytes = std::vector<std::uint8_t>;

// Appends the low count bytes of value, highest first: 13 in four bytes becomes 0, 0, 0, 13. The
// count may be at most 4, since a larger one would shift a 32-bit value by 32 or more.
void put_big(Bytes& bytes, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The same with the lowest byte first: 40 in four bytes becomes 40, 0, 0, 0.
void put_little(Bytes& bytes, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Builds 29 bytes: the signature, the chunk's length and name, then its 13 bytes of content (two
// sides of four bytes and five more). No checksum follows, so the reader has to answer without
// one. The name passed as chunk must have at least four characters, as exactly four are copied.
Bytes png_header(std::uint32_t width, std::uint32_t height, const char* chunk = "IHDR") {
  Bytes bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_big(bytes, 13, 4);
  bytes.insert(bytes.end(), chunk, chunk + 4);
  put_big(bytes, width, 4);
  put_big(bytes, height, 4);
  bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
  return bytes;
}

// A segment of `marker` holding `body`, with its length.
Bytes jpeg_segment(std::uint8_t marker, const Bytes& body) {
  Bytes bytes{0xFF, marker};
  // The stated length includes its own two bytes but not the marker, so a body of 14 bytes is
  // stated as 16.
  put_big(bytes, static_cast<std::uint32_t>(body.size() + 2), 2);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// A frame states its height before its width. Swapping the two lines would go unnoticed with
// square sizes, but the 800 × 600 case would catch it.
Bytes jpeg_frame(std::uint8_t marker, std::uint32_t width, std::uint32_t height) {
  Bytes body{8};
  put_big(body, height, 2);
  put_big(body, width, 2);
  body.insert(body.end(), {1, 1, 0x11, 0});
  return jpeg_segment(marker, body);
}

const Bytes jpeg_start{0xFF, 0xD8};

// The flags say whether a colour table follows the screen. With 0x81 the table has four colours of
// three bytes, which is why the frame case puts 12 bytes after this header.
Bytes gif_screen(std::uint32_t width, std::uint32_t height, std::uint8_t flags = 0) {
  Bytes bytes{'G', 'I', 'F', '8', '9', 'a'};
  put_little(bytes, width, 2);
  put_little(bytes, height, 2);
  bytes.insert(bytes.end(), {flags, 0, 0});
  return bytes;
}

// A frame has its own position and size and may reach past the screen, so the extent needed is the
// offset plus the side.
Bytes gif_frame(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height) {
  Bytes bytes{0x2C};
  for (const std::uint32_t value : {left, top, width, height}) put_little(bytes, value, 2);
  bytes.push_back(0);
  return bytes;
}

// A device-independent bitmap's info header of 40 bytes.
Bytes dib(std::int32_t width, std::int32_t height) {
  Bytes bytes;
  put_little(bytes, 40, 4);
  // The cast keeps the two's complement bits, so a negative side reaches the reader as the signed
  // number the format defines.
  put_little(bytes, static_cast<std::uint32_t>(width), 4);
  put_little(bytes, static_cast<std::uint32_t>(height), 4);
  put_little(bytes, 1, 2);
  put_little(bytes, 32, 2);
  // Sixteen bytes are written so far; the remaining header fields are left zero.
  bytes.resize(40);
  return bytes;
}

Bytes bmp_file(std::int32_t width, std::int32_t height) {
  Bytes bytes{'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header. It serves as both the file's size
  // and the offset of the pixels, as no pixels are added.
  put_little(bytes, 54, 4);
  put_little(bytes, 0, 4);
  put_little(bytes, 54, 4);
  return joined({bytes, dib(width, height)});
}

Bytes bmp_core_file(std::uint32_t width, std::uint32_t height) {
  Bytes bytes{'B', 'M'};
  // Pads the two letters to the full file header with zeros, so the 12-byte info header starts
  // where the reader looks for it. This older header has sides of 16 bits instead of 32.
  bytes.resize(14);
  put_little(bytes, 12, 4);
  put_little(bytes, width, 2);
  put_little(bytes, height, 2);
  put_little(bytes, 1, 2);
  put_little(bytes, 24, 2);
  return bytes;
}

// One directory entry and the image it points to. A side has one byte in the directory, where 0
// stands for 256.
struct IconEntry {
  std::uint8_t width, height;
  Bytes image;
};

Bytes icon_file(const std::vector<IconEntry>& entries) {
  Bytes bytes{0, 0, 1, 0};
  put_little(bytes, static_cast<std::uint32_t>(entries.size()), 2);
  // Images start after the 6-byte header and 16 bytes for each entry. With three entries the first
  // image is at 54, and a 40-byte image there puts the next at 94. The second loop must write the
  // images in the same order as these offsets were counted.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (const IconEntry& entry : entries) {
    bytes.insert(bytes.end(), {entry.width, entry.height, 0, 0, 1, 0, 32, 0});
    put_little(bytes, static_cast<std::uint32_t>(entry.image.size()), 4);
    put_little(bytes, offset, 4);
    offset += static_cast<std::uint32_t>(entry.image.size());
  }
  for (const IconEntry& entry : entries) bytes.insert(bytes.end(), entry.image.begin(), entry.image.end());
  return bytes;
}

Bytes test_image(const std::string& name) {
  const std::string text = testing::read_file(std::string(KELVO_TEST_IMAGES) + "/" + name);
  return {text.begin(), text.end()};
}

TEST(ImageHeader, TheTestImagesStateTheirSize) {
  // The size comes from real files here, so an error shared by the builders and the reader would
  // still show.
  for (const char* name : {"two-by-two.png", "two-by-two.ico"}) {
    const Bytes bytes = test_image(name);
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(read_image_header(bytes), (ImageExtent{2, 2})) << name;
  }
}

TEST(ImageHeader, CraftedHeadersStateTheSizeTheirDecoderWouldMake) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<ImageExtent> extent;
  };
  // Named because the cut case needs two iterators into the same object. Its first 20 bytes end
  // right after the width, so the height is missing.
  const Bytes huge_png = png_header(16384, 16384);
  // Some sizes are derived. The GIF frame at 5, 1 of 60000 × 20 needs 60005 × 21. A bitmap inside
  // an icon states twice its visible height, so 256 × 96 counts as 256 × 48 and 5000 × 10000 as
  // 5000 × 5000. The three-image icon takes the largest width and the largest height separately,
  // and its empty image counts with the 32 × 32 of its directory entry. A negative bitmap height
  // means rows from the top, so its absolute value is the answer, while a negative width gives
  // nothing.
  const Case cases[] = {
      {"png", png_header(640, 480), ImageExtent{640, 480}},
      {"png promising more than 32 bits of pixels", png_header(0xFFFFFFFF, 0xFFFFFFFF),
       ImageExtent{0xFFFFFFFF, 0xFFFFFFFF}},
      {"png cut inside its header", Bytes(huge_png.begin(), huge_png.begin() + 20), std::nullopt},
      {"png whose first chunk is not the header", png_header(1, 1, "IDAT"), std::nullopt},
      {"png of no width", png_header(0, 10), std::nullopt},
      {"jpeg after an application segment", joined({jpeg_start, jpeg_segment(0xE0, Bytes(14)), jpeg_frame(0xC0, 800, 600)}),
       ImageExtent{800, 600}},
      {"progressive jpeg with fill bytes", joined({jpeg_start, {0xFF, 0xFF}, jpeg_frame(0xC2, 65535, 65535)}),
       ImageExtent{65535, 65535}},
      {"jpeg tables are not a frame", joined({jpeg_start, jpeg_segment(0xC4, Bytes(20)), jpeg_frame(0xC1, 3, 4)}),
       ImageExtent{3, 4}},
      {"jpeg whose scan comes before any frame", joined({jpeg_start, jpeg_segment(0xDA, Bytes(10))}), std::nullopt},
      {"jpeg whose height comes later", joined({jpeg_start, jpeg_frame(0xC0, 100, 0)}), std::nullopt},
      {"jpeg cut inside a segment", joined({jpeg_start, {0xFF, 0xE0, 0x00}}), std::nullopt},
      {"jpeg with a segment too short to be one", joined({jpeg_start, {0xFF, 0xE0, 0, 1}}), std::nullopt},
      {"jpeg with a stray byte between segments", joined({jpeg_start, {0x00}, jpeg_frame(0xC0, 8, 8)}), std::nullopt},
      {"gif screen", gif_screen(320, 200), ImageExtent{320, 200}},
      {"gif frame past the screen, after a colour table and an extension",
       joined({gif_screen(10, 10, 0x81), Bytes(12), {0x21, 0xF9, 4, 0, 0, 0, 0, 0}, gif_frame(5, 1, 60000, 20)}),
       ImageExtent{60005, 21}},
      {"gif cut after its screen", joined({gif_screen(7, 9), {0x21, 0xFE, 200}}), ImageExtent{7, 9}},
      {"gif of no height", gif_screen(7, 0), std::nullopt},
      {"bmp", bmp_file(1024, 768), ImageExtent{1024, 768}},
      {"bmp running top-down", bmp_file(16384, -16384), ImageExtent{16384, 16384}},
      {"bmp of a negative width", bmp_file(-5, 5), std::nullopt},
      {"bmp with the old header", bmp_core_file(300, 200), ImageExtent{300, 200}},
      {"bmp cut inside its header", Bytes{'B', 'M', 0, 0}, std::nullopt},
      {"icon: the largest width and height of its images",
       icon_file({{16, 16, dib(16, 32)}, {0, 48, dib(256, 96)}, {32, 32, {}}}), ImageExtent{256, 48}},
      {"icon whose image states more than its directory", icon_file({{16, 16, png_header(20000, 20000)}}),
       ImageExtent{20000, 20000}},
      {"icon whose bitmap states more than its directory", icon_file({{1, 1, dib(5000, 10000)}}),
       ImageExtent{5000, 5000}},
      {"icon whose directory is cut short", Bytes{0, 0, 1, 0, 3, 0, 16, 16}, std::nullopt},
      {"icon of no images", Bytes{0, 0, 1, 0, 0, 0}, std::nullopt},
      {"another format", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, std::nullopt},
      {"nothing", Bytes{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_image_header(c.bytes), c.extent) << c.what;
}

}  // namespace
}  // namespace kelvo
