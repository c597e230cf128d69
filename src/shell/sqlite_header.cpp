/*
 * Tests a file's first bytes and size against fixed parts of the SQLite format and returns the
 * first fault found. The texts begin with "it" or "its", so a caller can set them after the file's
 * name.
 */
#include "shell/sqlite_header.hpp"

#include <string_view>

namespace kelvo::shell {
namespace {

// The explicit length keeps the final NUL, which belongs to the signature.
constexpr std::string_view magic{"SQLite format 3\0", 16};

}  // namespace

std::optional<std::string> sqlite_header_fault(std::span<const std::uint8_t> header, std::uintmax_t file_size) {
  if (file_size == 0) return std::nullopt;
  if (file_size < sqlite_header_size || header.size() < sqlite_header_size) {
    return "it is " + std::to_string(file_size) + " bytes long, shorter than a database header";
  }
  if (std::string_view(reinterpret_cast<const char*>(header.data()), magic.size()) != magic) {
    return std::string("it does not start with a database header");
  }
  // Big-endian; 1 stands for 65536.
  const std::uint32_t stored = (std::uint32_t{header[16]} << 8) | header[17];
  const std::uint32_t page_size = stored == 1 ? 65536 : stored;
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, 1000 & 999 is 992.
  // Rejecting small values also keeps zero out of the modulo below.
  if (page_size < 512 || (page_size & (page_size - 1)) != 0) {
    return "its header names a page size of " + std::to_string(stored);
  }
  // The payload fractions are fixed by the format: anything else is a damaged header.
  if (header[21] != 64 || header[22] != 32 || header[23] != 32) return std::string("its header is damaged");
  if (file_size % page_size != 0) {
    return "its size, " + std::to_string(file_size) + " bytes, is not a whole number of " +
           std::to_string(page_size) + "-byte pages";
  }
  return std::nullopt;
}

}  // namespace kelvo::shell
