#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/random.hpp"

namespace {

using kelvo::platform::random_text;

TEST(RandomText, DrawsOnlyFromItsAlphabetAndReachesEverySymbol) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const auto text = random_text(alphabet, 6200);
  ASSERT_TRUE(text) << text.error().message;
  ASSERT_EQ(text->size(), 6200u);
  std::map<char, int> seen;
  for (const char symbol : *text) {
    ASSERT_NE(alphabet.find(symbol), std::string::npos) << symbol;
    ++seen[symbol];
  }
  // About 100 each; a symbol never or hardly ever drawn would mean a skewed mapping.
  EXPECT_EQ(seen.size(), alphabet.size());
  for (const auto& [symbol, count] : seen) EXPECT_GT(count, 40) << symbol;
}

TEST(RandomText, LengthsAndAlphabetsAtTheirLimits) {
  EXPECT_EQ(random_text("x", 3).value(), "xxx");
  EXPECT_EQ(random_text("ab", 0).value(), "");
  EXPECT_FALSE(random_text("", 4));
  EXPECT_FALSE(random_text(std::string(257, 'a'), 4));
  EXPECT_EQ(random_text(std::string(256, 'a'), 70).value(), std::string(70, 'a'));
}

}  // namespace
