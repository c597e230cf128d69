#pragma once

// Fresh folders and files in the user's folder for temporary files, where an update is unpacked.

#include <cstdint>
#include <filesystem>
#include <span>

#include "util/error.hpp"

namespace kelvo::platform {

// The user's folder for temporary files as the system reports it (Windows: GetTempPathW; elsewhere
// TMPDIR, else /tmp).
[[nodiscard]] Result<std::filesystem::path> user_temp_folder();

// Creates the folder, which must not exist yet: false when it already does. Errors carry the system's text.
[[nodiscard]] Result<bool> create_new_folder(const std::filesystem::path& folder);

// Creates the file, which must not exist yet, writes all bytes and closes it.
[[nodiscard]] Result<void> write_new_file(const std::filesystem::path& file,
                                          std::span<const std::uint8_t> bytes);

}  // namespace kelvo::platform
