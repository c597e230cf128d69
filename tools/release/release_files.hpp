#pragma once

// Files the release tool reads and writes, with errors that name the file.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::release {

[[nodiscard]] Result<std::string> read_file(const std::filesystem::path& path);

enum class Existing { Keep, Replace };
enum class Access { Everyone, OwnerOnly };

// Writes the whole file; with Existing::Keep an existing file is an error and stays untouched. OwnerOnly
// files are created readable by their owner alone (where the system has such permissions).
[[nodiscard]] Result<void> write_file(const std::filesystem::path& path, std::string_view content,
                                      Existing existing, Access access);

}  // namespace kelvo::release
