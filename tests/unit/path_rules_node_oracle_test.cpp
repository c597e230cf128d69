// Compares both path rule sets with Node's `path.posix` and `path.win32`, the path module page engineers know,
// on many awkward inputs. Node comes with the test command's packages; without it the comparison fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/builtin/path_rules.hpp"

namespace kelvo::shell {
namespace {

using nlohmann::json;

// Each input is tried alone and as the second part of a join after every input, so one new entry
// adds a row and a column to the join comparison. The list travels to node as JSON, so entries
// must be valid UTF-8.
const std::vector<std::string> kInputs = {
    "", ".", "..", "...", "./", "../", ".//", "/", "//", "///", "\\", "\\\\", "\\\\\\", "a", "a/", "a//", "/a",
    "//a", "///a", "a/b", "a/b/", "a//b", "a/./b", "a/../b", "a/b/..", "a/b/../..", "a/b/../../..", "../a/../..",
    "/..", "/../..", "/a/../..", "./a/./b/.", "a\\b", "a\\b\\", "\\a\\b", "a/b\\c/d", "\\a/..\\b",
    "C:", "C:\\", "C:/", "C:a", "C:a\\b", "C:..", "C:..\\..\\a", "c:\\a\\..\\..", "C:\\a\\b\\", "C://a//b",
    "\\\\server", "\\\\server\\", "\\\\server\\share", "\\\\server\\share\\", "\\\\server\\share\\a\\..\\..",
    "//server/share/a", "\\\\server\\\\share\\x", "\\\\.\\pipe\\x", "\\\\?\\C:\\a\\..", "x/../c:d", "aa:/b",
    "foo:", "ab:c", ".bashrc", "a/.bashrc", "a/.bashrc/", "a.b/c", "a.b/c.d", "a.tar.gz", "a.", "a..", "..a",
    ".a.b", "a/b.c/", "a/b.c//", "a.b\\c", "C:.x", "C:\\.x", "\\\\.\\", "\\\\?\\", "//./a", "\\\\.\\pipe\\x\\..", "ä/ö.ü", "a b/c d.e f", "-/.-.",
};

// Suffixes for basename: each input is tried with each.
const std::vector<std::string> kSuffixes = {"", ".txt", ".c", "c", "b", "a", ".bashrc", "a.", "."};

std::optional<std::string> run_node(const std::filesystem::path& script, const std::filesystem::path& data) {
#ifdef _WIN32
  (void)script;
  (void)data;
  return std::nullopt;
#else
  // The single quotes keep a path with spaces in one shell word, and 2>&1 is needed because popen
  // reads only standard output.
  const std::string command = "node '" + script.string() + "' '" + data.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  // pclose waits for the process and returns its status, so it comes after the reading. A shell
  // that can't find node exits with 127, which becomes nullopt here.
  if (pclose(pipe) != 0) return std::nullopt;
  return output;
#endif
}

// The script below repeats both folders as its own literals; change them together, or the resolve
// results are compared against different starting points.
constexpr std::string_view posix_folder = "/home/u";
constexpr std::string_view windows_folder = "C:\\Users\\u";

// Node resolves a drive-relative path of another drive against that drive's current folder, which it
// reads from its own environment; those inputs are covered by the table tests instead.
bool names_another_drive(const std::string& input) {
  // The folder used here is on drive C, so "D:x" counts as another drive, while "c:x" does not.
  // "aa:/b" does not either, as its colon is not the second character.
  return input.size() >= 2 && input[1] == ':' && input[0] != 'C' && input[0] != 'c';
}

TEST(PathRulesNodeOracle, BothRuleSetsAgreeWithNode) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kelvo-path-oracle-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before node reads it.
  std::ofstream(dir / "cases.json") << json{{"inputs", kInputs}, {"suffixes", kSuffixes}}.dump();
  // The script keeps the order of the inputs and suffixes, so the comparison below can look up
  // each answer by the same index.
  std::ofstream(dir / "oracle.js") << R"(
const path = require('path');
const { inputs, suffixes } = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
const out = {};
for (const [style, rules, folder] of [['posix', path.posix, '/home/u'], ['windows', path.win32, 'C:\\Users\\u']]) {
  out[style] = inputs.map((input) => ({
    normalize: rules.normalize(input),
    dirname: rules.dirname(input),
    basename: suffixes.map((suffix) => rules.basename(input, suffix)),
    extname: rules.extname(input),
    isAbsolute: rules.isAbsolute(input),
    join: inputs.map((second) => rules.join(input, second)),
    resolve: rules.resolve(folder, input),
    resolveAfter: rules.resolve(folder, 'x/y', input, 'z'),
  }));
}
process.stdout.write(JSON.stringify(out));
)";
  const auto output = run_node(dir / "oracle.js", dir / "cases.json");
  // Removed before the assertion, which leaves the test at once on failure and would leave the
  // folder behind.
  fs::remove_all(dir);
  ASSERT_TRUE(output) << "node failed to run the oracle script (is it on PATH?)";
  const json theirs = json::parse(*output);

  // The style names must equal the keys the script writes: the parsed answer is const, so looking
  // up a key can't add it.
  for (const auto& [style, rules, folder] :
       {std::tuple{"posix", posix_path_rules, posix_folder}, std::tuple{"windows", windows_path_rules, windows_folder}}) {
    for (std::size_t i = 0; i < kInputs.size(); ++i) {
      const std::string& input = kInputs[i];
      const json& node = theirs[style][i];
      const std::string where = std::string(style) + ", input " + json(input).dump();
      EXPECT_EQ(rules.normalize(input), node["normalize"]) << where;
      EXPECT_EQ(rules.dirname(input), node["dirname"]) << where;
      EXPECT_EQ(rules.extname(input), node["extname"]) << where;
      EXPECT_EQ(rules.is_absolute(input), node["isAbsolute"]) << where;
      // Node's suffix handling goes astray after a trailing separator (its basename("ab/", "b") is "a");
      // there the table tests decide.
      const bool trailing_separator = !input.empty() && (input.back() == '/' || input.back() == '\\');
      for (std::size_t s = 0; s < kSuffixes.size(); ++s) {
        // The empty suffix is still compared after a trailing separator, as nothing is stripped
        // then.
        if (trailing_separator && !kSuffixes[s].empty()) continue;
        EXPECT_EQ(rules.basename(input, kSuffixes[s]), node["basename"][s]) << where << ", suffix " << kSuffixes[s];
      }
      for (std::size_t j = 0; j < kInputs.size(); ++j) {
        const std::vector<std::string> parts{input, kInputs[j]};
        EXPECT_EQ(rules.join(parts), node["join"][j]) << where << ", then " << json(kInputs[j]).dump();
      }
      // Placed after the other comparisons so that only the two resolve checks are skipped, and
      // only for Windows rules.
      if (rules.style() == PathStyle::Windows && names_another_drive(input)) continue;
      EXPECT_EQ(rules.resolve(std::vector<std::string>{input}, folder), node["resolve"]) << where;
      // The input stands between two relative parts to show whether it restarts the path: with
      // posix rules "a" gives "/home/u/x/y/a/z", but "/a" drops what precedes it and gives "/a/z".
      EXPECT_EQ(rules.resolve(std::vector<std::string>{"x/y", input, "z"}, folder), node["resolveAfter"]) << where;
    }
  }
}

}  // namespace
}  // namespace kelvo::shell
