// How deep a JSON text nests, counted before it is parsed, and the manifest body reader that refuses by it.
#include "util/json_depth.hpp"

#include <gtest/gtest.h>

#include <string>

#include "updater/manifest.hpp"

namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonDepth, CountsBracketsOutsideStrings) {
  struct DepthCase {
    std::string text;
    std::size_t limit;
    bool deeper;
  };
  const DepthCase cases[] = {
      {"", 0, false},
      {"1", 0, false},
      {"[]", 0, true},
      {"[]", 1, false},
      {R"({"a":[{"b":[]}]})", 4, false},
      {R"({"a":[{"b":[]}]})", 3, true},
      {"[][][][]", 1, false},  // siblings do not add up
      {R"(["[[[[", "{{{{"])", 1, false},
      {R"(["\"[[[["])", 1, false},     // an escaped quote does not end the string
      {R"(["\\", [[]]])", 2, true},    // an escaped backslash does not escape the quote after it
      {R"(["\\", [[]]])", 3, false},
      {"]]]][[", 1, true},             // stray closing brackets buy no room
      {"[[[", 2, true},                // unclosed ones count
      {nested_arrays(20000), 128, true},
      {nested_arrays(128), 128, false},
      {nested_arrays(129), 128, true},
  };
  for (const auto& [text, limit, deeper] : cases) {
    EXPECT_EQ(kelvo::util::json_nests_deeper_than(text, limit), deeper) << text.substr(0, 40) << " / " << limit;
  }
}

// The document itself is level 1, and 128 levels in all are read.
TEST(JsonDepth, ManifestBodiesNestAtMost128Levels) {
  const auto body = [](std::size_t arrays) {
    return R"({"version":"1.0.0","url":"https://dl.example/a","signature":"s","extra":)" + nested_arrays(arrays) +
           "}";
  };
  const auto deepest = kelvo::updater::parse_manifest_body(body(127));
  ASSERT_TRUE(deepest) << deepest.error().message;
  EXPECT_TRUE(kelvo::updater::read_manifest(*deepest));

  for (const std::size_t arrays : {std::size_t{128}, std::size_t{20000}}) {
    const auto refused = kelvo::updater::parse_manifest_body(body(arrays));
    ASSERT_FALSE(refused) << arrays;
    EXPECT_EQ(refused.error().message, "the update response is nested more than 128 levels deep");
  }
  const auto broken = kelvo::updater::parse_manifest_body("{\"version\":");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message.starts_with("[json.exception.parse_error")) << broken.error().message;
}

}  // namespace
