#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using kelvo::util::is_valid_utf8;

TEST(Utf8, AcceptsWellFormedTextOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ASCII\n", true},
      {std::string("nul\0inside", 10), true},
      {"\xc3\xa9", true},           // U+00E9
      {"\xe2\x82\xac", true},       // U+20AC
      {"\xef\xbf\xbd", true},       // U+FFFD
      {"\xf0\x9f\x98\x80", true},   // U+1F600
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF, the last code point
      {"\xed\x9f\xbf", true},       // U+D7FF, just below the surrogates
      {"\xee\x80\x80", true},       // U+E000, just above them
      {"\x80", false},              // a continuation byte alone
      {"\xc3", false},              // cut short
      {"\xe2\x82", false},          // cut short
      {"\xf0\x9f\x98", false},      // cut short
      {"\xc0\xaf", false},          // over-long "/"
      {"\xc1\xbf", false},          // over-long
      {"\xe0\x9f\xbf", false},      // over-long three-byte form
      {"\xf0\x8f\xbf\xbf", false},  // over-long four-byte form
      {"\xed\xa0\x80", false},      // U+D800, a surrogate
      {"\xed\xbf\xbf", false},      // U+DFFF, a surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},  // no such lead byte
      {"\xff", false},
      {"\xc3\x28", false},          // bad continuation
      {"\xe2\x28\xa1", false},      // bad first continuation
      {"\xe2\x82\x28", false},      // bad second continuation
      {"\xf0\x9f\x28\x80", false},  // bad continuation in a four-byte form
      {"ok \xc3\xa9 then \xff", false},
  };
  for (const auto& [text, valid] : cases) {
    std::string shown;
    for (unsigned char c : text) shown += std::to_string(c) + " ";
    EXPECT_EQ(is_valid_utf8(text), valid) << shown;
  }
}

}  // namespace
