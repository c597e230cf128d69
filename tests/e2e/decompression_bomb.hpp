#pragma once

#include <filesystem>

namespace kelvo::e2e {

// Writes a PNG of a few kilobytes that would decode to `side` × `side` pixels; false when it could not.
bool write_decompression_bomb(const std::filesystem::path& file, int side);

}  // namespace kelvo::e2e
