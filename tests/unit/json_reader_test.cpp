#include "util/json_reader.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kelvo::util::json_reader {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

TEST(JsonReader, DescribesWhatWasFound) {
  const std::pair<json, std::string> cases[] = {
      {json(nullptr), "null"},
      {json(true), "boolean `true`"},
      {json(-5), "integer `-5`"},
      {json(18446744073709551615ull), "integer `18446744073709551615`"},
      {json(1.5), "floating point `1.5`"},
      {json("a \"b\"\n"), "string \"a \\\"b\\\"\\n\""},
      {json::array(), "sequence"},
      {json::object(), "map"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(describe(value), text) << value.dump();
  EXPECT_EQ(quoted_text("\xff"), "\"\xef\xbf\xbd\"") << "invalid UTF-8 still makes a message";
}

TEST(JsonReader, TypedReadsNameFoundAndExpected) {
  EXPECT_EQ(read_bool(json(1)).error().message, "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(read_string(json(false)).error().message, "invalid type: boolean `false`, expected a string");
  EXPECT_EQ(read_string_list(json::object()).error().message, "invalid type: map, expected a sequence");
  EXPECT_EQ(read_string_list(json{"a", nullptr}).error().message, "invalid type: null, expected a string");
  EXPECT_EQ(read_string_list(ordered_json{"a", "b"}).value(), (std::vector<std::string>{"a", "b"}));
}

TEST(JsonReader, VariantsAreComparedExactly) {
  constexpr std::array<std::string_view, 3> three = {"basicUi", "quiet", "passive"};
  EXPECT_EQ(read_variant(json("quiet"), three).value(), 1u);
  EXPECT_EQ(read_variant(json("Quiet"), three).error().message,
            "unknown variant `Quiet`, expected one of `basicUi`, `quiet`, `passive`");
  constexpr std::array<std::string_view, 2> two = {"a", "b"};
  EXPECT_EQ(read_variant(json("c"), two).error().message, "unknown variant `c`, expected `a` or `b`");
  constexpr std::array<std::string_view, 1> one = {"a"};
  EXPECT_EQ(read_variant(json("c"), one).error().message, "unknown variant `c`, expected `a`");
}

TEST(JsonReader, MembersUnderEitherSpelling) {
  const json object = {{"installMode", "quiet"}, {"install-mode", "quiet"}, {"other", nullptr}, {"x-y", 1}};
  const auto reader = ObjectReader<json>::open(object);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->find("installMode", "install-mode").error().message, "duplicate field `installMode`");
  EXPECT_EQ(*reader->find("xY", "x-y").value(), json(1));
  EXPECT_EQ(reader->find("missing").value(), nullptr);
  EXPECT_NE(reader->find("other").value(), nullptr) << "null is a value where one is required";
  EXPECT_EQ(reader->find_optional("other").value(), nullptr) << "and absent where it is optional";
  EXPECT_EQ(ObjectReader<json>::open(json(3)).error().message, "invalid type: integer `3`, expected a map");
  EXPECT_EQ(missing_field_message("pubkey"), "missing field `pubkey`");
}

}  // namespace
}  // namespace kelvo::util::json_reader
