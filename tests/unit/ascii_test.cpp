/*
 * Checks that lowering and case-blind comparison change or match the ASCII letters alone, leaving
 * punctuation, bytes above 0x7F and empty text as they are.
 */
#include "util/ascii.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kelvo::util {
namespace {

TEST(Ascii, LowersAsciiLettersOnly) {
  EXPECT_EQ(ascii_lower("CmdOrCtrl+F12"), "cmdorctrl+f12");
  // These sit directly beside the letter ranges, at 0x40, 0x5B, 0x60 and 0x7B, so a range one too
  // wide fails here.
  EXPECT_EQ(ascii_lower("@[`{"), "@[`{") << "the neighbours of the letters stay";
  // Bytes above 0x7F stay as they are, whatever the locale says.
  EXPECT_EQ(ascii_lower("\xc3\x89\xc0\xde"), "\xc3\x89\xc0\xde");
  EXPECT_EQ(ascii_lower(""), "");
  EXPECT_TRUE(equal_ignoring_ascii_case("WARN", "warn"));
  EXPECT_TRUE(equal_ignoring_ascii_case("", ""));
  EXPECT_FALSE(equal_ignoring_ascii_case("warn", "warning"));
  EXPECT_FALSE(equal_ignoring_ascii_case("\xc3\x89", "\xc3\xa9"));
  EXPECT_FALSE(equal_ignoring_ascii_case("@", "`")) << "0x40 and 0x60 differ by the case bit but are no letters";
}

}  // namespace
}  // namespace kelvo::util
