#include "shell/builtin/path_group.hpp"

#include <filesystem>
#include <vector>

#include "shell/application.hpp"
#include "shell/builtin/base_directory.hpp"
#include "shell/command_args.hpp"
#include "shell/builtin/path_rules.hpp"

namespace kelvo::shell {
namespace {

constexpr const PathRules& rules = native_path_rules;

// Paths reach the page as UTF-8 text (the file system's UTF-16 names on Windows).
std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

Result<nlohmann::json> resolve_directory(App& app, const CommandArgs& args) {
  const auto value = args.required("directory");
  if (!value) return error_of(value);
  auto directory = read_base_directory(**value);
  if (!directory) return fail(args.error("directory", directory.error().message));
  auto below = args.optional_string("path");
  if (!below) return error_of(below);

  auto folder = resolve_base_directory(*directory, app.context().config.identifier);
  if (!folder) return error_of(folder);
  // Absolute, normalised and without a trailing separator ("C:\Temp\" from the system reads "C:\Temp").
  const std::vector<std::string> folder_only{path_text(*folder)};
  const std::string text = rules.resolve(folder_only, folder_only.front());
  if (!*below || (*below)->empty()) return text;
  const std::vector<std::string> parts{text, **below};
  return rules.join(parts);
}

Result<nlohmann::json> run(App& app, const std::string& command, const CommandArgs& args) {
  if (command == "resolve_directory") return resolve_directory(app, args);
  if (command == "resolve") {
    auto paths = args.required_string_list("paths");
    if (!paths) return error_of(paths);
    std::error_code error;
    const auto current = std::filesystem::current_path(error);
    if (error) return fail("cannot read the current folder: " + error.message());
    return rules.resolve(*paths, path_text(current));
  }
  if (command == "join") {
    auto paths = args.required_string_list("paths");
    if (!paths) return error_of(paths);
    return rules.join(*paths);
  }
  auto path = args.required_string("path");
  if (!path) return error_of(path);
  if (command == "normalize") return rules.normalize(*path);
  if (command == "dirname") return rules.dirname(*path);
  if (command == "extname") return rules.extname(*path);
  if (command == "is_absolute") return rules.is_absolute(*path);
  auto suffix = args.optional_string("ext");
  if (!suffix) return error_of(suffix);
  return rules.basename(*path, suffix->value_or(""));
}

constexpr std::string_view commands[] = {"resolve_directory", "resolve", "normalize", "join",
                                         "dirname",           "extname", "basename",  "is_absolute"};

}  // namespace

CommandLookup PathGroup::invoke(App& app, Invocation& invocation) {
  if (std::find(std::begin(commands), std::end(commands), invocation.command) == std::end(commands)) {
    return CommandLookup::NotFound;
  }
  const CommandArgs args(invocation.args, invocation.command);
  auto result = run(app, invocation.command, args);
  invocation.responder.settle(std::move(result));
  return CommandLookup::Found;
}

}  // namespace kelvo::shell
