#include "util/base64.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using kelvo::util::base64_decode;
using kelvo::util::base64_encode;

std::string decoded_text(std::string_view text) {
  const auto bytes = base64_decode(text);
  if (!bytes) return "error: " + bytes.error().message;
  return std::string(bytes->begin(), bytes->end());
}

// Which fault a malformed text reports. The decoder reads in one fixed order:
//  1. a length of 4k+1 whose last byte is neither a symbol nor "=": that last byte, before anything else;
//  2. every quad but the last, left to right: the first non-symbol ("=" included) is an invalid symbol;
//  3. the last 1 to 4 bytes: "=" in their first two places is an invalid symbol; a symbol after "=" is
//     reported as the first "=" of that group; any other non-symbol is reported where it stands;
//  4. fewer than two symbols in the last group: invalid length (the number of symbols read);
//  5. symbols plus "=" of the last group not a multiple of four (padding missing or extra): invalid padding;
//  6. bits of the last symbol that no byte uses must be zero: else invalid last symbol.
TEST(Base64, DecisionTable) {
  const std::pair<const char*, const char*> cases[] = {
      // Canonical texts.
      {"", ""},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"YWJjZA==", "abcd"},
      {"+/+/", "\xfb\xff\xbf"},
      // Rule 1: a trailing stray byte is reported first, even after an earlier bad symbol.
      {"YWJj\n", "error: Invalid symbol 10, offset 4."},
      {"!WJjZ", "error: Invalid symbol 33, offset 0."},
      {"!WJj!", "error: Invalid symbol 33, offset 4."},
      // Rule 2: body quads.
      {"YW!jZA==", "error: Invalid symbol 33, offset 2."},
      {"YQ==YQ==", "error: Invalid symbol 61, offset 2."},
      {"YWJjZ-==", "error: Invalid symbol 45, offset 5."},
      {"YWJj_WJj", "error: Invalid symbol 95, offset 4."},
      {"YWJj ZA==", "error: Invalid symbol 32, offset 4."},
      {"YW\xc3\xa9ZA==", "error: Invalid symbol 195, offset 2."},
      {"YWI==", "error: Invalid symbol 61, offset 3."},
      {"YQ===", "error: Invalid symbol 61, offset 2."},
      // Rule 3: the last group.
      {"====", "error: Invalid symbol 61, offset 0."},
      {"Y===", "error: Invalid symbol 61, offset 1."},
      {"YWJj=", "error: Invalid symbol 61, offset 4."},
      {"YWJj====", "error: Invalid symbol 61, offset 4."},
      {"YQ=A", "error: Invalid symbol 61, offset 2."},
      {"YQ=!", "error: Invalid symbol 61, offset 2."},
      {"YW!=", "error: Invalid symbol 33, offset 2."},
      {"YWJ\n", "error: Invalid symbol 10, offset 3."},
      // Rule 4: length.
      {"Y", "error: Invalid input length: 1"},
      {"YWJjZ", "error: Invalid input length: 5"},
      {"YWJjZWZnZ", "error: Invalid input length: 9"},
      // Rule 5: padding.
      {"YQ", "error: Invalid padding"},
      {"YQ=", "error: Invalid padding"},
      {"YWI", "error: Invalid padding"},
      {"YWJjZA", "error: Invalid padding"},
      {"YWJjZWY", "error: Invalid padding"},
      // Padding is checked before stray bits.
      {"YR", "error: Invalid padding"},
      // Rule 6: stray bits.
      {"YR==", "error: Invalid last symbol 82, offset 1."},
      {"YWJ=", "error: Invalid last symbol 74, offset 2."},
      {"YWJjZB==", "error: Invalid last symbol 66, offset 5."},
      {"//==", "error: Invalid last symbol 47, offset 1."},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(decoded_text(text), expected) << "input: " << text;
  }
}

TEST(Base64, EncodesCanonicallyAndDecodesBack) {
  std::mt19937 random(7);
  for (std::size_t length = 0; length < 70; ++length) {
    std::vector<std::uint8_t> bytes(length);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    const std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    const auto back = base64_decode(text);
    ASSERT_TRUE(back) << text << ": " << back.error().message;
    EXPECT_EQ(*back, bytes);
  }
  EXPECT_EQ(base64_encode(std::string_view("\xff\xef")), "/+8=");
}

}  // namespace
