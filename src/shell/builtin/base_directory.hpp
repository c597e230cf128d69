#pragma once

// The well-known folders the page may ask for by name or number (`plugin:path|resolve_directory`).

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/command_args.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

// The numbers are part of the page interface: never renumber, only append.
enum class BaseDirectory {
  Home = 1,
  Data,
  LocalData,
  Config,
  Cache,
  Log,
  Desktop,
  Documents,
  Downloads,
  Pictures,
  Music,
  Videos,
  Temp,
  Resources,  // the folder of the program's own files
  AppData,    // the app-scoped folders: the one above with the application identifier appended
  AppLocalData,
  AppConfig,
  AppCache,
  AppLog,
};

// The directory a page argument names: its name ("appData") or its number (15).
template <>
struct ArgumentValue<BaseDirectory> {
  static Result<BaseDirectory> read(const nlohmann::json& value);
};
[[nodiscard]] std::string_view base_directory_name(BaseDirectory directory);

// Where the directory is for this user; an error text when the system has no such folder.
[[nodiscard]] Result<std::filesystem::path> resolve_base_directory(BaseDirectory directory,
                                                                   std::string_view identifier);

}  // namespace kelvo::shell
