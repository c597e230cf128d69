#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/known_folders.hpp"
#include "platform/xdg_user_dirs.hpp"

namespace kelvo::platform {
namespace {

using std::filesystem::path;

std::optional<path> home_folder() {
  if (auto home = environment_variable("HOME"); home && !home->empty()) return path(*home);
  // Without HOME, the account database knows.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return path(found->pw_dir);
  }
  return std::nullopt;
}

// An XDG base directory: the variable when it holds an absolute path (a relative one is to be ignored), else
// the default below the home folder.
std::optional<path> base_directory(const char* variable, const char* below_home) {
  if (auto value = environment_variable(variable); value && value->starts_with('/')) return path(*value);
  auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / below_home;
}

std::optional<path> user_directory(std::string_view key) {
  auto home = home_folder();
  if (!home) return std::nullopt;
  std::optional<path> result;
  if (auto config = base_directory("XDG_CONFIG_HOME", ".config")) {
    std::ifstream file(*config / "user-dirs.dirs", std::ios::binary);
    if (file) {
      const std::string text{std::istreambuf_iterator<char>(file), {}};
      result = xdg_user_dir(text, key, *home);
    }
  }
  // Without an entry, the desktop is the conventional folder in the home folder; the others do not exist.
  if (!result && key == "XDG_DESKTOP_DIR") result = *home / "Desktop";
  return result;
}

}  // namespace

std::optional<path> user_folder(UserFolder folder) {
  switch (folder) {
    case UserFolder::Home:
      return home_folder();
    case UserFolder::Data:
    case UserFolder::LocalData:
      return base_directory("XDG_DATA_HOME", ".local/share");
    case UserFolder::Config:
      return base_directory("XDG_CONFIG_HOME", ".config");
    case UserFolder::Cache:
      return base_directory("XDG_CACHE_HOME", ".cache");
    case UserFolder::Log:
      return base_directory("XDG_STATE_HOME", ".local/state");
    case UserFolder::Desktop:
      return user_directory("XDG_DESKTOP_DIR");
    case UserFolder::Documents:
      return user_directory("XDG_DOCUMENTS_DIR");
    case UserFolder::Downloads:
      return user_directory("XDG_DOWNLOAD_DIR");
    case UserFolder::Pictures:
      return user_directory("XDG_PICTURES_DIR");
    case UserFolder::Music:
      return user_directory("XDG_MUSIC_DIR");
    case UserFolder::Videos:
      return user_directory("XDG_VIDEOS_DIR");
  }
  return std::nullopt;
}

}  // namespace kelvo::platform
