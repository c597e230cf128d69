/*
 * Turns the directory a page names, by word or by number, into a BaseDirectory, and that into a
 * path for the current user. Words, numbers and enumerators are tied together by position alone:
 * reading an argument and naming a directory in an error both rely on the table of names having
 * the order of the enum. Resolving asks the platform for a folder and, for the app-scoped
 * directories, appends the application identifier. Failures come back as error results whose text
 * uses the page's own word for the directory.
 */
#include "shell/builtin/base_directory.hpp"

#include <array>
#include <string>

#include "platform/environment.hpp"
#include "platform/known_folders.hpp"
#include "platform/path_utf8.hpp"
#include "platform/temp_folder.hpp"
#include "util/json_reader.hpp"

namespace kelvo::shell {
namespace {

using platform::UserFolder;

// In number order: names[n - 1] is directory n.
constexpr std::array<std::string_view, 19> names = {
    "home",      "data",  "localData", "config",    "cache",   "log",          "desktop",
    "documents", "downloads", "pictures", "music",  "videos",  "temp",         "resources",
    "appData",   "appLocalData", "appConfig", "appCache", "appLog",
};

// `folder` is what the system is asked for, `directory` only words the error. The two differ for
// app-scoped directories: AppConfig looks up UserFolder::Config, but a failure speaks of the
// "appConfig" folder the page asked for.
Result<std::filesystem::path> user_folder(UserFolder folder, BaseDirectory directory) {
  if (auto found = platform::user_folder(folder)) return std::move(*found);
  return fail("the system has no " + std::string(base_directory_name(directory)) + " folder for this user");
}

}  // namespace

// AppData is 15, so it reads names[14], "appData". A value outside the enum makes at() throw
// instead of reading past the table; 0 becomes a huge index and throws too.
std::string_view base_directory_name(BaseDirectory directory) { return names.at(static_cast<int>(directory) - 1); }

Result<BaseDirectory> ArgumentValue<BaseDirectory>::read(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    // The range is checked in the number's own 64-bit type before it is narrowed to int:
    // 4294967297 would otherwise wrap to 1 and pass as Home.
    const bool in_range = value.is_number_unsigned()
                              ? value.get<std::uint64_t>() >= 1 && value.get<std::uint64_t>() <= names.size()
                              : value.get<std::int64_t>() >= 1 &&
                                    value.get<std::int64_t>() <= static_cast<std::int64_t>(names.size());
    if (in_range) return static_cast<BaseDirectory>(value.get<int>());
    return fail("invalid value: " + util::json_reader::describe(value) + ", expected a directory number from 1 to " +
                std::to_string(names.size()));
  }
  // A number with a fraction part, even 15.0, is no integer to the JSON library, so it ends here
  // as a wrong type rather than as an out-of-range number.
  if (!value.is_string()) {
    return fail(util::json_reader::invalid_type_message(util::json_reader::describe(value),
                                                        "a directory name or number"));
  }
  auto index = util::json_reader::read_variant(value, std::span<const std::string_view>(names));
  if (!index) return error_of(index);
  // The index counts from 0 and the directories from 1: "appData" is found at 14 and becomes
  // directory 15.
  return static_cast<BaseDirectory>(*index + 1);
}

Result<std::filesystem::path> resolve_base_directory(BaseDirectory directory, std::string_view identifier) {
  // The folder of the user with the identifier below it. It captures `directory`, so a failed
  // lookup names the app-scoped directory and not the plain one it is built on.
  const auto app_scoped = [&](UserFolder folder) -> Result<std::filesystem::path> {
    auto base = user_folder(folder, directory);
    if (!base) return base;
    return *base / platform::utf8_path(identifier);
  };
  switch (directory) {
    case BaseDirectory::Home:
      return user_folder(UserFolder::Home, directory);
    case BaseDirectory::Data:
      return user_folder(UserFolder::Data, directory);
    case BaseDirectory::LocalData:
      return user_folder(UserFolder::LocalData, directory);
    case BaseDirectory::Config:
      return user_folder(UserFolder::Config, directory);
    case BaseDirectory::Cache:
      return user_folder(UserFolder::Cache, directory);
    case BaseDirectory::Log:
      return user_folder(UserFolder::Log, directory);
    case BaseDirectory::Desktop:
      return user_folder(UserFolder::Desktop, directory);
    case BaseDirectory::Documents:
      return user_folder(UserFolder::Documents, directory);
    case BaseDirectory::Downloads:
      return user_folder(UserFolder::Downloads, directory);
    case BaseDirectory::Pictures:
      return user_folder(UserFolder::Pictures, directory);
    case BaseDirectory::Music:
      return user_folder(UserFolder::Music, directory);
    case BaseDirectory::Videos:
      return user_folder(UserFolder::Videos, directory);
    // The temp folder has a lookup of its own, which gives a reason when it fails; that reason is
    // kept in the error.
    case BaseDirectory::Temp: {
      auto temp = platform::user_temp_folder();
      if (!temp) return fail("the system has no temp folder for this user: " + temp.error().message);
      return temp;
    }
    case BaseDirectory::Resources:
      return platform::resource_folder();
    case BaseDirectory::AppData:
      return app_scoped(UserFolder::Data);
    case BaseDirectory::AppLocalData:
      return app_scoped(UserFolder::LocalData);
    case BaseDirectory::AppConfig:
      return app_scoped(UserFolder::Config);
    case BaseDirectory::AppCache:
      return app_scoped(UserFolder::Cache);
    // One level deeper than the other app-scoped directories: the log folder, then the identifier,
    // then "logs".
    case BaseDirectory::AppLog: {
      auto folder = app_scoped(UserFolder::Log);
      if (!folder) return folder;
      return *folder / "logs";
    }
  }
  // Each enumerator returns above, so only a value cast from outside the enum gets here. Leaving
  // out a default case lets the compiler warn when a new enumerator is not handled.
  return fail("unknown directory");
}

}  // namespace kelvo::shell
