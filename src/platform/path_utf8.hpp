#pragma once

// A path as UTF-8 text and back. On Windows a path holds UTF-16 and these convert with the system's own
// conversion: std::filesystem's narrow texts are in the ANSI code page, and its UTF-8 ones go through a
// locale facet (and throw on an unpaired surrogate, which these replace with U+FFFD).

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvo::platform {

[[nodiscard]] std::string utf8_text(const std::filesystem::path& path);
[[nodiscard]] std::filesystem::path utf8_path(std::string_view text);

}  // namespace kelvo::platform
