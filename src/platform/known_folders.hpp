#pragma once

#include <filesystem>
#include <optional>

namespace kelvo::platform {

// The user's local application-data folder (the XDG data home on Linux); none when it cannot be told.
std::optional<std::filesystem::path> local_data_folder();

}  // namespace kelvo::platform
