#pragma once

// Reading a whole file named by a page: only a regular file, and only up to a size, so that neither a FIFO,
// a device nor a huge file can hold the reader.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "util/error.hpp"

namespace kelvo::platform {

enum class RegularFileFailure { Unreadable, NotARegularFile, TooLarge };

// The file's bytes when it is a regular file (after symbolic links) of at most `max_bytes`. Opening never
// waits: a FIFO is refused without a writer ever being needed.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, RegularFileFailure> read_regular_file(
    const std::filesystem::path& file, std::uint64_t max_bytes);

}  // namespace kelvo::platform
