#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using kelvo::util::is_valid_utf8;
using kelvo::util::next_utf8_sequence;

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

// An ill-formed sequence ends where it could no longer become well-formed: that part is one U+FFFD.
TEST(Utf8, StepsOverOneSequenceOrOneIllFormedPart) {
  struct Case {
    std::string bytes;
    std::size_t length;
    bool valid;
  };
  const Case cases[] = {
      {"ab", 1, true},
      {"\xc3\xa9x", 2, true},
      {"\xf0\x9f\x98\x80x", 4, true},
      {"\x80\x80", 1, false},          // a continuation byte alone
      {"\xc3(", 1, false},              // the "(" starts the next step
      {"\xe2\x82(", 2, false},
      {"\xf0\x9f\x98", 3, false},       // cut short at the end
      {"\xed\xa0\x80", 1, false},       // a surrogate fails at its second byte
      {"\xf4\x90\x80\x80", 1, false},  // above U+10FFFF likewise
      {"\xe0\x80\x80", 1, false},       // over-long likewise
      {"\xff\xc3\xa9", 1, false},
  };
  for (const auto& [bytes, length, valid] : cases) {
    const auto sequence = next_utf8_sequence(bytes);
    EXPECT_EQ(sequence.length, length) << bytes;
    EXPECT_EQ(sequence.valid, valid) << bytes;
  }
}

}  // namespace
