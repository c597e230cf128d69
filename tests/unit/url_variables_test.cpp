/*
 * Checks how the placeholders of an update endpoint are filled from a UrlVariables value, and how
 * a version is escaped before it goes into a URL. The first test feeds encode_version_for_url on
 * its own. The other two run substitute_url_variables, once on addresses that went through
 * net::Url first and once on a bare string where the order of replacement shows.
 */
#include "updater/url_variables.hpp"

#include <gtest/gtest.h>

#include "net/url.hpp"

namespace kelvo::updater {
namespace {

TEST(UrlVariables, VersionEncoding) {
  // The explicit length 7 keeps the trailing NUL, which a string built from the literal alone
  // would lose.
  const std::pair<std::string, std::string> cases[] = {
      {"0.1.0", "0.1.0"},
      {"1.0.0+7", "1.0.0%2B7"},
      {"1.0.0-beta.1+exp.sha", "1.0.0-beta.1%2Bexp.sha"},
      {std::string("a\x01\x1f b\x7f\0", 7), "a%01%1F b%7F%00"},
      {"\xc3\xa9", "%C3%A9"},
      {"%/?#", "%/?#"},  // only the version's own set is encoded
  };
  for (const auto& [version, encoded] : cases) EXPECT_EQ(encode_version_for_url(version), encoded) << version;
}

TEST(UrlVariables, SubstitutesBothFormsAsTheParserLeavesThem) {
  const UrlVariables values{
      .current_version = "1.0.0+7", .target = "windows", .arch = "x86_64", .bundle_type = "nsis"};
  struct Case {
    const char* endpoint;
    const char* requested;
  };
  // Parsing escapes braces in the path as %7B and %7D but leaves those in the query, so the third
  // row needs both forms replaced in one address.
  const Case cases[] = {
      {"https://h/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}/latest.json",
       "https://h/windows/x86_64/1.0.0%2B7/nsis/latest.json"},
      {"https://h/latest.json?v={{current_version}}&a={{arch}}&t={{target}}&b={{bundle_type}}",
       "https://h/latest.json?v=1.0.0%2B7&a=x86_64&t=windows&b=nsis"},
      {"https://h/{{target}}/{{target}}?x={{target}}", "https://h/windows/windows?x=windows"},
      {"https://h/latest.json", "https://h/latest.json"},
      {"https://h/{{unknown}}/{target}", "https://h/%7B%7Bunknown%7D%7D/%7Btarget%7D"},
  };
  for (const auto& c : cases) {
    // As the settings hold it: parsed, then written out.
    const auto endpoint = net::Url::parse(c.endpoint);
    ASSERT_TRUE(endpoint) << c.endpoint;
    EXPECT_EQ(substitute_url_variables(endpoint->href(), values), c.requested) << c.endpoint;
  }
}

TEST(UrlVariables, PatternsAreReplacedInTheirOrder) {
  // A value holding a later pattern is replaced again; one holding an earlier pattern is not.
  const UrlVariables values{
      .current_version = "1.0.0", .target = "{{arch}}", .arch = "{{target}}", .bundle_type = "b"};
  // The target pass gives "{{arch}}-{{arch}}", then the arch pass turns both into "{{target}}",
  // which no later pass touches.
  EXPECT_EQ(substitute_url_variables("{{target}}-{{arch}}", values), "{{target}}-{{target}}");
}

}  // namespace
}  // namespace kelvo::updater
