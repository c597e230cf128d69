#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace kelvo::platform {

// The arguments the process was started with, after the program's own path, as UTF-8 text (characters
// that cannot be converted become U+FFFD).
std::vector<std::string> own_arguments();

// The path of the running program file.
[[nodiscard]] Result<std::filesystem::path> executable_path();

}  // namespace kelvo::platform
