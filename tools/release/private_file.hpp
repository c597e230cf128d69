#pragma once

// A file only its owner may read: the secret key file. One implementation per platform.

#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::release {

// Replaces any file at `path` by a new one holding `content`, created with owner-only permissions.
[[nodiscard]] Result<void> write_private_file(const std::filesystem::path& path, std::string_view content);

}  // namespace kelvo::release
