// Both platforms' path rules on the same tricky inputs: each row gives what posix and Windows rules make of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/builtin/path_rules.hpp"

namespace kelvo::shell {
namespace {

struct PathCase {
  std::string input;
  std::string posix;
  std::string windows;
};

// The operation is called with a rule set and an input, once per platform. EXPECT rather than
// ASSERT lets the remaining rows run after a mismatch.
void expect_rows(const std::vector<PathCase>& rows, const auto& operation) {
  for (const auto& row : rows) {
    EXPECT_EQ(operation(posix_path_rules, row.input), row.posix) << "posix, input \"" << row.input << '"';
    EXPECT_EQ(operation(windows_path_rules, row.input), row.windows) << "windows, input \"" << row.input << '"';
  }
}

// A root absorbs surplus ".." parts, while a drive without a separator is no root: "c:\..\.." ends
// at "c:\", but in "C:foo\..\..\bar" the first ".." cancels foo and the second stays, giving
// "C:..\bar". A share is a root too, so "//server/share/a/../.." can't climb above
// "\\server\share\".
TEST(PathRules, Normalize) {
  // For posix rules a backslash is an ordinary character of a name, so "a\b\..\c" is a single name
  // and stays whole. In "x/../c:d" the Windows result gets a leading ".\", because a bare "c:d"
  // would read as a path on drive c.
  expect_rows(
      {
          {"", ".", "."},
          {".", ".", "."},
          {"./", "./", ".\\"},
          {"..", "..", ".."},
          {"../../a", "../../a", "..\\..\\a"},
          {"a/b/", "a/b/", "a\\b\\"},
          {"a//b///c", "a/b/c", "a\\b\\c"},
          {"a/./b/../c", "a/c", "a\\c"},
          {"a/..", ".", "."},
          {"a/../", "./", ".\\"},
          {"/", "/", "\\"},
          {"/..", "/", "\\"},
          {"/../a/", "/a/", "\\a\\"},
          {"//a", "/a", "\\a"},
          {"a\\b\\..\\c", "a\\b\\..\\c", "a\\c"},
          {"C:", "C:", "C:."},
          {"C:foo\\..\\..\\bar", "C:foo\\..\\..\\bar", "C:..\\bar"},
          {"C:/a/../b", "C:/b", "C:\\b"},
          {"c:\\..\\..", "c:\\..\\..", "c:\\"},
          {"\\\\server\\share", "\\\\server\\share", "\\\\server\\share\\"},
          {"//server/share/a/../..", "/server", "\\\\server\\share\\"},
          {"\\\\server", "\\\\server", "\\server"},
          {"x/../c:d", "c:d", ".\\c:d"},
          {"a.b/.bashrc", "a.b/.bashrc", "a.b\\.bashrc"},
      },
      [](const PathRules& rules, const std::string& input) { return rules.normalize(input); });
}

// The parts are put together first and normalised afterwards, so a later part with a leading
// separator does not restart the path as it does in resolve: "a" and "/b" give "a/b".
TEST(PathRules, JoinNormalisesAndSkipsEmptyParts) {
  struct JoinRow {
    std::vector<std::string> parts;
    std::string posix;
    std::string windows;
  };
  // Joining must not create a share that no part named: "\" and "\server\share" give
  // "\server\share" on Windows. When the first part itself opens with two separators and a name,
  // as "\\server" does, the next part completes the share. For posix "C:\" is a plain name that
  // ".." cancels, which leaves "x".
  const JoinRow rows[] = {
      {{}, ".", "."},
      {{"", ""}, ".", "."},
      {{"a", "", "b"}, "a/b", "a\\b"},
      {{"/a/", "/b/"}, "/a/b/", "\\a\\b\\"},
      {{"a", "..", "..", "b"}, "../b", "..\\b"},
      {{"a", "/b"}, "a/b", "a\\b"},
      {{"C:", "foo"}, "C:/foo", "C:\\foo"},
      {{"C:\\", "..", "x"}, "x", "C:\\x"},
      {{"\\", "\\server\\share"}, "\\/\\server\\share", "\\server\\share"},
      {{"\\\\server", "share"}, "\\\\server/share", "\\\\server\\share\\"},
      {{"//server/share", "a"}, "/server/share/a", "\\\\server\\share\\a"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(posix_path_rules.join(row.parts), row.posix) << ::testing::PrintToString(row.parts);
    EXPECT_EQ(windows_path_rules.join(row.parts), row.windows) << ::testing::PrintToString(row.parts);
  }
}

TEST(PathRules, ResolveMakesAbsoluteAgainstTheCurrentFolder) {
  struct ResolveRow {
    std::vector<std::string> parts;
    std::string expected;
  };
  // The last absolute part wins: of "/x", "y", "/z" and "w/" only "/z" and "w/" count, and the
  // trailing separator goes. Three ".." from "/home/u" need only two steps to reach the root and
  // stay there.
  const ResolveRow posix_rows[] = {
      {{}, "/home/u"},
      {{""}, "/home/u"},
      {{"a/b/"}, "/home/u/a/b"},
      {{"../../.."}, "/"},
      {{"/x", "y", "/z", "w/"}, "/z/w"},
      {{"a", "//b"}, "/b"},
  };
  for (const auto& row : posix_rows) {
    EXPECT_EQ(posix_path_rules.resolve(row.parts, "/home/u"), row.expected) << ::testing::PrintToString(row.parts);
  }
  const ResolveRow windows_rows[] = {
      {{}, "C:\\Users\\u"},
      {{"a/b/"}, "C:\\Users\\u\\a\\b"},
      {{"..\\..\\.."}, "C:\\"},
      {{"\\x", "y"}, "C:\\x\\y"},
      {{"c:x"}, "c:\\Users\\u\\x"},
      {{"D:x"}, "D:\\x"},
      {{"D:\\a", "C:b", "c"}, "C:\\Users\\u\\b\\c"},
      {{"\\\\srv\\share\\a", "..\\.."}, "\\\\srv\\share\\"},
      {{"\\\\srv\\share", "x"}, "\\\\srv\\share\\x"},
  };
  for (const auto& row : windows_rows) {
    EXPECT_EQ(windows_path_rules.resolve(row.parts, "C:\\Users\\u"), row.expected)
        << ::testing::PrintToString(row.parts);
  }
}

// Nothing is normalised here: the Windows result for "C:/a/b" keeps its forward slashes. Trailing
// separators don't count as a part, so "a/b//" gives "a", and a root is its own parent, as the
// bare share "\\server\share" shows.
TEST(PathRules, Dirname) {
  expect_rows(
      {
          {"", ".", "."},
          {"a", ".", "."},
          {"/", "/", "/"},
          {"/a", "/", "/"},
          {"//a", "//", "/"},
          {"/a/b/", "/a", "/a"},
          {"a/b//", "a", "a"},
          {"a\\b", ".", "a"},
          {"C:", ".", "C:"},
          {"C:foo", ".", "C:"},
          {"C:\\foo", ".", "C:\\"},
          {"C:/a/b", "C:/a", "C:/a"},
          {"\\\\server\\share", ".", "\\\\server\\share"},
          {"\\\\server\\share\\x", ".", "\\\\server\\share\\"},
      },
      [](const PathRules& rules, const std::string& input) { return rules.dirname(input); });
}

// Under Windows rules the drive is not part of the name, so "C:foo" gives "foo" and the bare root
// "C:\" gives an empty name.
TEST(PathRules, BasenameWithAndWithoutSuffix) {
  expect_rows(
      {
          {"", "", ""},
          {"/", "", ""},
          {"a/b/", "b", "b"},
          {"a\\b.txt", "a\\b.txt", "b.txt"},
          {"C:foo", "C:foo", "foo"},
          {"C:\\", "C:\\", ""},
          {".bashrc", ".bashrc", ".bashrc"},
      },
      [](const PathRules& rules, const std::string& input) { return rules.basename(input); });

  struct SuffixRow {
    std::string path, suffix, expected;
  };
  // A suffix equal to the last name is kept when a folder precedes it ("a/b.txt" with "b.txt"),
  // but a suffix equal to the whole path leaves an empty result. These rows use only forward
  // slashes and no drive, so both rule sets share one expected value.
  const SuffixRow rows[] = {
      {"/a/b.txt", ".txt", "b"},   {"a/b.txt/", ".txt", "b"},  {"a/b.txt", "b.txt", "b.txt"},
      {"a/.js", ".js", ".js"},     {"b.txt", "b.txt", ""},     {"a/b.txt", ".md", "b.txt"},
      {"a/b.tar.gz", ".gz", "b.tar"}, {"a/b.txt", "", "b.txt"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(posix_path_rules.basename(row.path, row.suffix), row.expected) << row.path << " " << row.suffix;
    EXPECT_EQ(windows_path_rules.basename(row.path, row.suffix), row.expected) << row.path << " " << row.suffix;
  }
}

// A dot that opens the name starts no extension, so ".bashrc" has none but ".a.b" has ".b"; ".."
// has none, while "..." has ".". Dots in folder names don't count, which is why "a.b\c" differs:
// for posix it is one name, for Windows the name is "c".
TEST(PathRules, Extname) {
  expect_rows(
      {
          {"", "", ""},
          {".bashrc", "", ""},
          {"a/.bashrc", "", ""},
          {"a.txt", ".txt", ".txt"},
          {"a.tar.gz", ".gz", ".gz"},
          {"a.", ".", "."},
          {"..", "", ""},
          {"...", ".", "."},
          {".a.b", ".b", ".b"},
          {"a.b/c", "", ""},
          {"a/b.c/", ".c", ".c"},
          {"a.b\\c", ".b\\c", ""},
          {"C:.x", ".x", ""},
      },
      [](const PathRules& rules, const std::string& input) { return rules.extname(input); });
}

// On Windows a drive alone is not enough, it needs a separator after it: "C:foo" is relative and
// "C:/a" is absolute. A leading separator without a drive also counts, although resolve still has
// to add the drive to such a path.
TEST(PathRules, IsAbsolute) {
  const struct {
    std::string input;
    bool posix, windows;
  } rows[] = {
      {"", false, false},      {"/", true, true},          {"/a", true, true},       {"a/b", false, false},
      {"\\a", false, true},    {"C:", false, false},       {"C:foo", false, false},  {"C:\\", false, true},
      {"C:/a", false, true},   {"\\\\srv\\share", false, true}, {"./a", false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(posix_path_rules.is_absolute(row.input), row.posix) << row.input;
    EXPECT_EQ(windows_path_rules.is_absolute(row.input), row.windows) << row.input;
  }
}

}  // namespace
}  // namespace kelvo::shell
