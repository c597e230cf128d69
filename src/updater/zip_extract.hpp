#pragma once

// Unpacking a ZIP update package into its fresh folder.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "updater/updater_error.hpp"
#include "util/error.hpp"

namespace kelvo::updater {

// Writes every entry of the archive below the folder, keeping the archive's relative paths. Before anything
// is written, every entry is checked: one whose path could leave the folder (absolute, "..", a drive or
// stream name) or that is a symbolic link or device refuses the whole archive. Failures are `Archive`:
// "invalid Zip archive: <reason>", "unsupported Zip archive: <reason>" or "i/o error".
[[nodiscard]] UpdaterResult<void> extract_zip(std::span<const std::uint8_t> archive,
                                              const std::filesystem::path& folder);

// The path below the folder that an entry name stands for ("" for the folder itself), or why it is refused.
// Both "/" and "\" separate folders.
[[nodiscard]] Result<std::filesystem::path> entry_relative_path(std::string_view name);

}  // namespace kelvo::updater
