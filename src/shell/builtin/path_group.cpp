#include "shell/builtin/path_group.hpp"

#include <filesystem>
#include <vector>

#include "shell/application.hpp"
#include "shell/builtin/base_directory.hpp"
#include "shell/builtin/path_rules.hpp"
#include "shell/command_table.hpp"

namespace kelvo::shell {
namespace {

using Json = nlohmann::json;

constexpr const PathRules& rules = native_path_rules;

// Paths reach the page as UTF-8 text (the file system's UTF-16 names on Windows).
std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

Result<Json> resolve_directory(CommandCall& call) {
  const CommandArgs& args = call.args;
  const auto value = args.required("directory");
  if (!value) return error_of(value);
  auto directory = read_base_directory(**value);
  if (!directory) return fail(args.error("directory", directory.error().message));
  auto below = args.optional_string("path");
  if (!below) return error_of(below);

  auto folder = resolve_base_directory(*directory, call.app.context().config.identifier);
  if (!folder) return error_of(folder);
  // Absolute, normalised and without a trailing separator ("C:\Temp\" from the system reads "C:\Temp").
  const std::vector<std::string> folder_only{path_text(*folder)};
  const std::string text = rules.resolve(folder_only, folder_only.front());
  if (!*below || (*below)->empty()) return text;
  const std::vector<std::string> parts{text, **below};
  return rules.join(parts);
}

Result<Json> resolve(CommandCall& call) {
  auto paths = call.args.required_string_list("paths");
  if (!paths) return error_of(paths);
  std::error_code error;
  const auto current = std::filesystem::current_path(error);
  if (error) return fail("cannot read the current folder: " + error.message());
  return rules.resolve(*paths, path_text(current));
}

Result<Json> join(CommandCall& call) {
  auto paths = call.args.required_string_list("paths");
  if (!paths) return error_of(paths);
  return rules.join(*paths);
}

// A command on the one path `path`.
template <class Rule>
auto on_path(Rule rule) {
  return [rule](CommandCall& call) -> Result<Json> {
    auto path = call.args.required_string("path");
    if (!path) return error_of(path);
    return rule(*path);
  };
}

Result<Json> basename(CommandCall& call) {
  auto path = call.args.required_string("path");
  if (!path) return error_of(path);
  auto suffix = call.args.optional_string("ext");
  if (!suffix) return error_of(suffix);
  return rules.basename(*path, suffix->value_or(""));
}

const CommandTable<>& commands() {
  static const CommandTable<> table{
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

}  // namespace

CommandLookup PathGroup::invoke(App& app, Invocation& invocation) {
  return commands().invoke(CommandCall(app, invocation));
}

std::vector<std::string_view> PathGroup::command_names() { return commands().names(); }

}  // namespace kelvo::shell
