#include "platform/path_utf8.hpp"

namespace kelvo::platform {

// The file system's names are bytes, taken as UTF-8.
std::string utf8_text(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path utf8_path(std::string_view text) { return std::filesystem::path(std::string(text)); }

}  // namespace kelvo::platform
