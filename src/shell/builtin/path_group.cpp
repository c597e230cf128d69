/*
 * Answers the page's questions about paths. Apart from finding a well-known folder and the
 * process's current folder, the commands are pure text work done by one set of path rules, and the
 * path a page passes need not exist. Only resolve_directory needs something from the application,
 * its identifier; the other handlers take the plain call.
 */
#include "shell/builtin/path_group.hpp"

#include <filesystem>
#include <vector>

#include "platform/path_utf8.hpp"
#include "shell/builtin/base_directory.hpp"
#include "shell/builtin/path_rules.hpp"
#include "shell/command_table.hpp"

namespace kelvo::shell {
namespace {

using Json = nlohmann::json;
using PathCall = CallWith<PathGroupUses>;

constexpr const PathRules& rules = native_path_rules;

struct ResolveDirectory {
  BaseDirectory directory;
  std::optional<std::string> path;
  static constexpr auto fields =
      std::tuple{field::required<BaseDirectory>("directory"), field::optional<std::string>("path")};
};

Result<Json> resolve_directory(PathCall& call, const ResolveDirectory& args) {
  auto folder = resolve_base_directory(args.directory, call.uses.identifier);
  if (!folder) return error_of(folder);
  // Absolute, normalised and without a trailing separator ("C:\Temp\" from the system reads "C:\Temp").
  const std::vector<std::string> folder_only{platform::utf8_text(*folder)};
  // The folder is given as the current folder too, because resolve needs one; an absolute folder
  // settles the result before that is looked at.
  const std::string text = rules.resolve(folder_only, folder_only.front());
  if (!args.path || args.path->empty()) return text;
  const std::vector<std::string> parts{text, *args.path};
  // Joined, not resolved, so a leading separator in `path` does not replace the folder: "/home/a"
  // with "/b" gives "/home/a/b".
  return rules.join(parts);
}

struct Paths {
  std::vector<std::string> paths;
  static constexpr auto fields = std::tuple{field::required<std::vector<std::string>>("paths")};
};

// The current folder is read even when the paths are absolute, so failing to read it fails the
// command. An empty list gives the current folder itself.
Result<Json> resolve(CommandCall&, const Paths& args) {
  std::error_code error;
  const auto current = std::filesystem::current_path(error);
  if (error) return fail("cannot read the current folder: " + error.message());
  return rules.resolve(args.paths, platform::utf8_text(current));
}

// Empty parts are skipped, and a list with nothing else in it gives ".".
Result<Json> join(CommandCall&, const Paths& args) { return rules.join(args.paths); }

struct OnePath {
  std::string path;
  static constexpr auto fields = std::tuple{field::required<std::string>("path")};
};

// A command on the one path `path`.
template <class Rule>
auto on_path(Rule rule) {
  // Rules answer with text or with a bool (is_absolute); both convert to Json, so one wrapper
  // serves them.
  return [rule](CommandCall&, const OnePath& args) -> Result<Json> { return rule(args.path); };
}

struct Basename {
  std::string path;
  std::optional<std::string> ext;
  static constexpr auto fields = std::tuple{field::required<std::string>("path"), field::optional<std::string>("ext")};
};

// No `ext` means nothing is cut off. With ".txt", "a/b.txt" gives "b", but "a/.txt" stays ".txt",
// since cutting would leave no name.
Result<Json> basename(CommandCall&, const Basename& args) { return rules.basename(args.path, args.ext.value_or("")); }

}  // namespace

const CommandTable<PathCall>& path_commands() {
  static const CommandTable<PathCall> table{
      {"resolve_directory", resolve_directory},
      {"resolve", resolve},
      {"join", join},
      {"normalize", on_path([](const std::string& path) { return rules.normalize(path); })},
      {"dirname", on_path([](const std::string& path) { return rules.dirname(path); })},
      {"extname", on_path([](const std::string& path) { return rules.extname(path); })},
      {"is_absolute", on_path([](const std::string& path) { return rules.is_absolute(path); })},
      {"basename", basename},
  };
  return table;
}

}  // namespace kelvo::shell
