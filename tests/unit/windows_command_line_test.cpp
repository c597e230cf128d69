#include "util/windows_command_line.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "updater/installer_command_line.hpp"

namespace {

using kelvo::updater::nsis_argument;
using kelvo::util::split_windows_arguments;
using Arguments = std::vector<std::string>;

TEST(WindowsArguments, SplitsAsTheRuntimeDoes) {
  const std::pair<const char*, Arguments> cases[] = {
      {"", {}},
      {" \t ", {}},
      {"a b\t\tc ", {"a", "b", "c"}},
      {R"("a b" c)", {"a b", "c"}},
      {R"(a"b c"d e)", {"ab cd", "e"}},
      {R"("")", {""}},
      {R"(a "" b)", {"a", "", "b"}},
      // Backslashes are literal unless a quote follows them.
      {R"(C:\dir\ x\\y)", {R"(C:\dir\)", R"(x\\y)"}},
      {R"("C:\dir\\" next)", {R"(C:\dir\)", "next"}},
      {R"(a\"b)", {R"(a"b)"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"("a\\\" b")", {R"(a\" b)"}},
      // Inside quotes "" is one literal quote and the quoted part goes on.
      {R"("a""b c")", {R"(a"b c)"}},
      {R"("""a b)", {R"("a b)"}},
      {R"(""" a)", {R"(" a)"}},
      {R"("a"" b)", {R"(a" b)"}},
      // An unclosed quote runs to the end.
      {R"("a b)", {"a b"}},
      {"/P /R /UPDATE /ARGS", {"/P", "/R", "/UPDATE", "/ARGS"}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(split_windows_arguments(text), expected) << "input: " << text;
  }
}

// Whatever an own argument holds, an NSIS installer must get it back unchanged from the line.
TEST(WindowsArguments, NsisArgumentRuleRoundTrips) {
  const Arguments samples = {
      "",
      " ",
      "plain",
      "two words",
      "/switch",
      "--flag=a b",
      R"(C:\path\)",
      R"(C:\path with blank\)",
      R"(say "hi")",
      R"(\")",
      R"(\\")",
      R"(a\\b)",
      "tab\there",
      R"(end\\)",
      R"("")",
      "\xc3\xa9t\xc3\xa9",
  };
  std::string line;
  for (const std::string& sample : samples) {
    EXPECT_EQ(split_windows_arguments(nsis_argument(sample)), Arguments{sample}) << "argument: " << sample;
    line += (line.empty() ? "" : " ") + nsis_argument(sample);
  }
  EXPECT_EQ(split_windows_arguments(line), samples);

  // Random arguments from the characters that matter to the rule.
  std::mt19937 random(11);
  const std::string alphabet = "ab \t\"\\/=";
  for (int round = 0; round < 2000; ++round) {
    Arguments arguments(1 + random() % 4);
    line.clear();
    for (auto& argument : arguments) {
      const std::size_t length = random() % 9;
      for (std::size_t i = 0; i < length; ++i) argument.push_back(alphabet[random() % alphabet.size()]);
      line += (line.empty() ? "" : " ") + nsis_argument(argument);
    }
    ASSERT_EQ(split_windows_arguments(line), arguments) << "line: " << line;
  }
}

}  // namespace
