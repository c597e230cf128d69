// Reading a page call: its head (command, callbacks, key) before its arguments, each in one pass.
#include "shell/bridge/invoke_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::shell {
namespace {

using nlohmann::json;

std::string many_empty_objects(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
  return text + "]";
}

// Short and long calls go different ways; each row is read alike either way.
TEST(InvokeRequestReading, ShortAndLongCallsReadAlike) {
  struct ReadingCase {
    std::string text;
    std::string failure;  // empty: read
  };
  const std::string filler(8192, 'f');  // makes a call long
  const ReadingCase cases[] = {
      {R"({"cmd":"c","callback":1,"error":2,"key":"k","payload":{"a":[1,{"b":2}]},"options":{"o":1}})", ""},
      {R"({"payload":{"a":[1,{"b":2}]},"options":{"o":1},"cmd":"c","callback":1,"error":2,"key":"k"})", ""},
      {R"({"cmd":"first","cmd":"c","callback":1,"error":2,"key":"k","payload":{"a":[1,{"b":2}]},"options":{"o":1}})", ""},
      {R"({"cmd":{"x":1},"callback":1,"error":2,"key":"k"})", "invoke message without a `cmd` text"},
      {R"({"cmd":"c","callback":-1,"error":2,"key":"k"})", "invoke message without a valid `callback`"},
      {R"({"cmd":"c","callback":1,"error":4294967296,"key":"k"})", "invoke message without a valid `error`"},
      {R"([{"cmd":"c","callback":1,"error":2,"key":"k"}])", "invoke message is not a JSON object"},
      {R"({"cmd":"c","callback":1,"error":2,"key":"k","payload":{"a":[1,{"b":2}]})", "invoke message is not a JSON object"},
      {R"({"cmd":"c","callback":1,"error":2,"key":"k","payload":{"a":[1,{"b":2}]},"options":{"o":1}} x)",
       "invoke message is not a JSON object"},
  };
  for (const ReadingCase& c : cases) {
    for (const bool long_call : {false, true}) {
      std::string text = c.text;
      if (long_call) text.insert(1, R"("filler":")" + filler + R"(",)");
      const auto request = parse_invoke_request(text);
      if (!c.failure.empty()) {
        ASSERT_FALSE(request) << text.substr(0, 80);
        EXPECT_EQ(request.error().message, c.failure) << long_call;
        continue;
      }
      ASSERT_TRUE(request) << request.error().message << " " << long_call;
      EXPECT_EQ(request->cmd, "c");
      EXPECT_EQ(request->callback, 1u);
      EXPECT_EQ(request->error, 2u);
      EXPECT_EQ(request->key, "k");
      EXPECT_EQ(request->payload, (json{{"a", {1, {{"b", 2}}}}})) << long_call;
      EXPECT_EQ(request->options, (json{{"o", 1}}));
      EXPECT_FALSE(request->refusal);
    }
  }
}

// The head of a call whose members come in the page bridge's order is read without its arguments: a caller
// without the key is dropped before they are read, whatever they are.
TEST(InvokeRequestReading, TheHeadIsReadBeforeTheArguments) {
  const std::string text = R"({"cmd":"c","callback":1,"error":2,"options":{},"key":"wrong","payload":{"items":)" +
                           many_empty_objects(10'000) + ",]}";  // not even JSON past the head
  auto head = read_invoke_head(text);
  ASSERT_TRUE(head) << head.error().message;
  EXPECT_EQ(head->key, "wrong");
  EXPECT_FALSE(head->arguments_read);
  const auto arguments = read_invoke_arguments(text, *head);
  ASSERT_FALSE(arguments);
  EXPECT_EQ(arguments.error().message, "invoke message is not a JSON object");
}

// A long flat array is read whole; depth is checked on its own, past 128 levels of the arguments.
TEST(InvokeRequestReading, ManyObjectsAreReadAndDepthIsBoundedApart) {
  const std::string objects = many_empty_objects(1'000'000);
  const auto request =
      parse_invoke_request(R"({"cmd":"c","callback":1,"error":2,"key":"k","payload":{"items":)" + objects + "}}");
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->payload["items"].size(), 1'000'000u);
  EXPECT_FALSE(request->refusal);

  for (const auto& [levels, refused] : {std::pair{128, false}, std::pair{129, true}}) {
    const auto depth = static_cast<std::size_t>(levels - 1);
    const std::string payload = "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    const auto nested = parse_invoke_request(R"({"cmd":"c","callback":1,"error":2,"key":"k","payload":)" + payload + "}");
    ASSERT_TRUE(nested) << nested.error().message;
    EXPECT_EQ(nested->refusal.has_value(), refused) << levels;
    if (refused) {
      EXPECT_EQ(*nested->refusal, "invalid args: nested deeper than 128 levels");
    }
  }
}

}  // namespace
}  // namespace kelvo::shell
