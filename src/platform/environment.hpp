#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

// Environment variables as UTF-8 text (read as UTF-16 on Windows).
std::optional<std::string> environment_variable(std::string_view name);
// The same for a value that must be used exactly or not at all: nothing when the value is not valid
// Unicode (on Windows, UTF-16 with an unpaired surrogate; elsewhere, bytes that are not UTF-8), where
// environment_variable would put U+FFFD in its place.
std::optional<std::string> exact_environment_variable(std::string_view name);
void set_environment_variable(std::string_view name, std::string_view value);

// The folder holding the running executable: where bundled resources are found.
std::filesystem::path resource_folder();

}  // namespace kelvo::platform
