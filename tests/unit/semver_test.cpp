/*
 * Runs tables of literal version texts through parsing, writing, prefix stripping and ordering.
 * The parsing tests call the parser directly because they look at its error text, while the
 * ordering and equality tests go through a helper that turns a literal into a version and records
 * a failed parse as a test failure. Both ordering tests hand an ascending list, together with one
 * of the two comparison functions, to a shared check that compares every pair in both directions.
 * No state is shared between the tests.
 */
#include "util/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelvo::util::compare_including_build;
using kelvo::util::compare_precedence;
using kelvo::util::strip_leading_v;
using kelvo::util::Version;

// A text that does not parse fails the test but still yields a default version, so a comparison
// can go on. EXPECT is needed here because ASSERT returns without a value and cannot be used in a
// function that returns one.
Version v(const char* text) {
  auto parsed = Version::parse(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().message);
  return parsed.value_or(Version{});
}

TEST(Version, ParsesAndWritesCanonicalText) {
  // Each text must come back unchanged. In "1.0.0--" the second hyphen is itself the pre-release
  // identifier, build metadata keeps its leading zeros ("001"), and the last row holds the largest
  // 64-bit value, 2^64 - 1, in all three numbers.
  const char* cases[] = {
      "0.1.0",
      "1.2.3-alpha.1+build.5",
      "1.0.0-0.3.7",
      "1.0.0-x.7.z.92",
      "1.0.0-0A.is.legal",
      "1.0.0--",
      "1.0.0+20130313144700",
      "1.0.0-beta+exp.sha.5114f85",
      "1.0.0+21AF26D3----117B344092BD",
      "1.0.0+001.0",
      "18446744073709551615.18446744073709551615.18446744073709551615",
  };
  for (const char* text : cases) {
    const auto parsed = Version::parse(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error().message;
    EXPECT_EQ(parsed->to_string(), text);
  }
  // The dots split "rc.1" into two identifiers, and the numeric one stays text.
  const Version full = v("10.20.30-rc.1+b.7");
  EXPECT_EQ(full.major, 10u);
  EXPECT_EQ(full.minor, 20u);
  EXPECT_EQ(full.patch, 30u);
  EXPECT_EQ(full.pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(full.build, (std::vector<std::string>{"b", "7"}));
}

TEST(Version, RefusesWhatSemVerForbids) {
  // The message names the part being read when parsing stopped. "1-2.3" fails right after the
  // major number, since a hyphen may follow only the patch number. 18446744073709551616 is 2^64,
  // one too many. The two bytes C3 A9 form one UTF-8 character and are quoted whole, while a lone
  // FF is no UTF-8 and is reported as a byte.
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty string, expected a semantic version"},
      {"1", "unexpected end of input after major version number"},
      {"1.", "unexpected end of input while parsing minor version number"},
      {"1.2", "unexpected end of input after minor version number"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"1.2.3.4", "unexpected character '.' after patch version number"},
      {"1.2.3x", "unexpected character 'x' after patch version number"},
      {"1.2.3 ", "unexpected character ' ' after patch version number"},
      {" 1.2.3", "unexpected character ' ' while parsing major version number"},
      {"V0.2.0", "unexpected character 'V' while parsing major version number"},
      {"v0.2.0", "unexpected character 'v' while parsing major version number"},
      {"1.x.3", "unexpected character 'x' while parsing minor version number"},
      {"1-2.3", "unexpected character '-' after major version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.02.3", "invalid leading zero in minor version number"},
      {"1.2.00", "invalid leading zero in patch version number"},
      {"18446744073709551616.0.0", "value of major version number exceeds 64 bits"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
      {"1.2.3-+b", "empty identifier segment in pre-release identifier"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-a_b", "unexpected character '_' in pre-release identifier"},
      {"1.2.3-\xC3\xA9", "unexpected character '\xC3\xA9' in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.3+a.", "empty identifier segment in build metadata"},
      {"1.2.3-rc+a+b", "unexpected character '+' in build metadata"},
      {"1.2.3+a/b", "unexpected character '/' in build metadata"},
      {"1.2.3\xFF", "unexpected character byte 0xFF after patch version number"},
  };
  for (const auto& [text, message] : cases) {
    const auto parsed = Version::parse(text);
    // The streamed text is evaluated only when the assertion fails, that is, when there is a value
    // to write.
    ASSERT_FALSE(parsed) << text << " parsed as " << parsed->to_string();
    EXPECT_EQ(parsed.error().message, message) << text;
  }
}

TEST(Version, StripsOnlyLeadingLowerCaseV) {
  const std::pair<const char*, const char*> cases[] = {
      {"v0.2.0", "0.2.0"},
      {"vv0.2.0", "0.2.0"},
      {"0.2.0", "0.2.0"},
      {"V0.2.0", "V0.2.0"},
      {"vV0.2.0", "V0.2.0"},
      {"v", ""},
      {"", ""},
      {"0.2.0v", "0.2.0v"},
  };
  // Repeated letters all go, so "vv0.2.0" loses two, but stripping ends at the first other
  // character: "vV0.2.0" keeps its capital V.
  for (const auto& [text, stripped] : cases) EXPECT_EQ(strip_leading_v(text), stripped) << text;
}

// Every version ranks strictly below every later one, and equal only to itself.
void expect_ascending(const std::vector<const char*>& chain,
                      std::strong_ordering (*compare)(const Version&, const Version&) noexcept) {
  for (std::size_t i = 0; i < chain.size(); ++i) {
    for (std::size_t j = 0; j < chain.size(); ++j) {
      const auto order = compare(v(chain[i]), v(chain[j]));
      // The indices supply the expected order: for i = 0 and j = 1 it is less, for the swapped
      // pair greater, and on the diagonal equal. A new entry must therefore go in at its exact
      // rank.
      EXPECT_EQ(order, i <=> j) << chain[i] << " vs " << chain[j];
    }
  }
}

TEST(Version, PrecedenceFollowsSemVer) {
  // Numeric identifiers compare by value (9 before 10) and rank below those with letters, which
  // compare by character code ("A" before "a"). The long run of nines does not fit in 64 bits, so
  // its order cannot come from a plain integer conversion.
  expect_ascending(
      {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
       "1.0.0-rc.1", "1.0.0", "1.0.1-0", "1.0.1-9", "1.0.1-10", "1.0.1-99999999999999999999999", "1.0.1-A",
       "1.0.1-a", "1.0.1", "1.2.0", "2.0.0", "10.0.0"},
      compare_precedence);
  // Build metadata does not take part.
  EXPECT_EQ(compare_precedence(v("1.0.0+a"), v("1.0.0+b")), std::strong_ordering::equal);
  EXPECT_EQ(compare_precedence(v("0.1.0+2"), v("0.1.0")), std::strong_ordering::equal);
  EXPECT_EQ(compare_precedence(v("0.1.0-beta.1"), v("0.1.0")), std::strong_ordering::less);
}

TEST(Version, BuildMetadataOrdersEqualPrecedence) {
  // Precedence decides first, so "0.1.0-rc.1+z" stays below "0.1.0". Among equals, no metadata
  // comes first, then segments compare from the left: numbers by value, and at equal value the one
  // with more leading zeros later. That is why "2.a" precedes "02": their first segments already
  // differ.
  expect_ascending(
      {"0.1.0-rc.1+z", "0.1.0", "0.1.0+0", "0.1.0+00", "0.1.0+1", "0.1.0+2", "0.1.0+2.a", "0.1.0+02",
       "0.1.0+10", "0.1.0+A", "0.1.0+a", "0.1.0+a.0", "0.1.0+b", "0.1.0+b-", "0.1.1-alpha", "0.1.1"},
      compare_including_build);
}

TEST(Version, EqualityIncludesBuildMetadata) {
  // Equality is stricter than precedence, which treats "0.1.0+2" and "0.1.0" as equal. It also
  // keeps "2" and "02" apart, although both have the same numeric value.
  EXPECT_EQ(v("0.1.0+2"), v("0.1.0+2"));
  EXPECT_NE(v("0.1.0+2"), v("0.1.0"));
  EXPECT_NE(v("0.1.0+2"), v("0.1.0+02"));
  EXPECT_NE(v("0.1.0-beta.1"), v("0.1.0"));
}

}  // namespace
