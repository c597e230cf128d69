#pragma once

// Whether the program can write in a folder it keeps data in, asked the only way that answers for a full
// disk, a read-only mount, missing rights or a file where the folder should be: by writing.

#include <filesystem>

#include "util/error.hpp"

namespace kelvo::platform {

// Makes `folder` when missing, writes a small file of a fresh name in it and removes the file again. The
// error says which step failed, with the system's text.
[[nodiscard]] Result<void> check_folder_writable(const std::filesystem::path& folder);

}  // namespace kelvo::platform
