#pragma once

#include <cstdio>
#include <filesystem>

namespace kelvo::platform {

// Opens `path` for appending, created if missing, as a file that no process this one starts inherits;
// null when it cannot.
std::FILE* open_private_for_appending(const std::filesystem::path& path);

}  // namespace kelvo::platform
