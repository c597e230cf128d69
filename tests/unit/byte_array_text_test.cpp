// Bytes written as a JSON array of numbers read back as the same numbers, appended after what was there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/byte_array_text.hpp"

namespace kelvo {
namespace {

TEST(ByteArrayText, WritesTheBytesAsTheirJsonArray) {
  std::vector<std::uint8_t> every_value;
  for (int value = 0; value < 256; ++value) every_value.push_back(static_cast<std::uint8_t>(value));
  const std::vector<std::vector<std::uint8_t>> cases{{}, {0}, {9, 10, 99, 100, 255}, every_value};
  for (const auto& bytes : cases) {
    std::string text = "head:";
    util::append_byte_array_json(bytes, text);
    EXPECT_EQ(text, "head:" + nlohmann::json(bytes).dump());
  }
}

}  // namespace
}  // namespace kelvo
