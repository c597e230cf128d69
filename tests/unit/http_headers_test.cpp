/*
 * Pins down how a Content-Length value is read and how header names are compared and looked up.
 * Both are strict about blanks, and name matching folds ASCII letters only.
 */
#include "net/http_headers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::net {
namespace {

TEST(HttpHeaders, ContentLengthRule) {
  // One leading plus and leading zeros are accepted; blanks, a minus sign, hex and lists are not.
  // The largest 64-bit value still parses, and one more gives nullopt instead of wrapping to 0.
  const std::vector<std::pair<std::string_view, std::optional<std::uint64_t>>> cases = {
      {"200003", 200003},
      {"+200003", 200003},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {" 12", std::nullopt},
      {"\t12", std::nullopt},
      {"12 ", std::nullopt},
      {"12a", std::nullopt},
      {"-12", std::nullopt},
      {"-0", std::nullopt},
      {"++12", std::nullopt},
      {"0x12", std::nullopt},
      {"1,2", std::nullopt},
      {"1\xc2\xb2", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_content_length(text), expected) << text;
}

TEST(HttpHeaders, NamesMatchWithoutRegardToAsciiCase) {
  const HeaderList headers = {{"X-Token", "first"}, {"content-LENGTH", "5"}, {"x-token", "second"}};
  EXPECT_EQ(find_header(headers, "x-TOKEN"), "first") << "the first of a repeated name";
  EXPECT_EQ(find_header(headers, "Content-Length"), "5");
  // A longer name that merely starts with a present one must not match.
  EXPECT_EQ(find_header(headers, "X-Tokens"), std::nullopt);
  EXPECT_TRUE(has_header(headers, "CONTENT-length"));
  EXPECT_FALSE(has_header(headers, "Accept"));
  EXPECT_TRUE(same_header_name("Accept", "aCCEPT"));
  // Only ASCII letters fold: "\xc3\x89" (É) and "\xc3\xa9" (é) are different names.
  EXPECT_FALSE(same_header_name("X-\xc3\x89", "X-\xc3\xa9"));
  // Names are compared at full length without trimming, so a trailing blank makes a different
  // name.
  EXPECT_FALSE(same_header_name("Accept", "Accept "));
}

}  // namespace
}  // namespace kelvo::net
