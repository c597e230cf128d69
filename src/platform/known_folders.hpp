#pragma once

#include <filesystem>
#include <optional>

namespace kelvo::platform {

// The user's own folders. Linux follows the XDG base-directory rules and `user-dirs.dirs`; Windows asks the
// shell's known-folder store.
enum class UserFolder {
  Home,
  Data,       // XDG_DATA_HOME; Windows: roaming application data
  LocalData,  // XDG_DATA_HOME; Windows: local application data
  Config,     // XDG_CONFIG_HOME; Windows: roaming application data
  Cache,      // XDG_CACHE_HOME; Windows: local application data
  Log,        // XDG_STATE_HOME, the base-directory rules' home for logs; Windows: local application data
  Desktop,
  Documents,
  Downloads,
  Pictures,
  Music,
  Videos,
};

// The folder's path; none when the system has no such folder for this user.
std::optional<std::filesystem::path> user_folder(UserFolder folder);

// The user's local application-data folder (the XDG data home on Linux); none when it cannot be told.
inline std::optional<std::filesystem::path> local_data_folder() { return user_folder(UserFolder::LocalData); }

}  // namespace kelvo::platform
