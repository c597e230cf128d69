#include "platform/path_utf8.hpp"

#include "platform/wide_text.hpp"

namespace kelvo::platform {

std::string utf8_text(const std::filesystem::path& path) { return narrow(path.native()); }

std::filesystem::path utf8_path(std::string_view text) { return std::filesystem::path(widen(text)); }

}  // namespace kelvo::platform
