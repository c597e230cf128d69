#pragma once

// Files the release tool reads and writes, with errors that name the file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::release {

[[nodiscard]] Result<std::string> read_file(const std::filesystem::path& path);

// A file's text as the bytes the signature code takes.
[[nodiscard]] std::span<const std::uint8_t> bytes_of(const std::string& text);

enum class Existing { Keep, Replace };
enum class Access { Everyone, OwnerOnly };

// Writes the whole file; with Existing::Keep an existing file is an error and stays untouched. OwnerOnly
// files are created readable by their owner alone (where the system has such permissions).
[[nodiscard]] Result<void> write_file(const std::filesystem::path& path, std::string_view content,
                                      Existing existing, Access access);

}  // namespace kelvo::release
