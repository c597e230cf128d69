#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kelvo::testing {

// A file's bytes, or nothing when it cannot be opened.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace kelvo::testing
