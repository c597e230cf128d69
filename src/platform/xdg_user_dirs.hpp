#pragma once

// Reading `user-dirs.dirs`, where the XDG user-directories convention keeps the user's desktop, documents and
// similar folders, as lines such as  XDG_DOCUMENTS_DIR="$HOME/Documents".

#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvo::platform {

// The folder the file's text gives for `key` (such as "XDG_DOCUMENTS_DIR"), with "$HOME" replaced by `home`.
// None when the key is absent, malformed (neither "$HOME" nor absolute), or set to the home folder itself,
// which the convention reads as "this folder is disabled". A later line wins over an earlier one.
std::optional<std::filesystem::path> xdg_user_dir(std::string_view file_text, std::string_view key,
                                                  const std::filesystem::path& home);

}  // namespace kelvo::platform
