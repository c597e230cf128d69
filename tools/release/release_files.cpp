/*
 * Reads and writes whole files in binary mode, so bytes reach the signature code and the disk
 * unaltered, and reports each failure as an error that starts with the path.
 */
#include "release/release_files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "release/private_file.hpp"

namespace kelvo::release {

Result<std::string> read_file(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overloads keep a failed lookup from throwing; it counts as false and ends in
  // the error below.
  if (!std::filesystem::is_regular_file(path, error)) {
    return fail(path.string() + ": " + (std::filesystem::exists(path, error) ? "not a file" : "no such file"));
  }
  std::ifstream in(path, std::ios::binary);
  std::string content{std::istreambuf_iterator<char>(in), {}};
  // A failed open sets failbit without eofbit and stops here, while an empty file passes as empty
  // content.
  if (!in && !in.eof()) return fail(path.string() + ": cannot be read");
  return content;
}

Result<void> write_file(const std::filesystem::path& path, std::string_view content, Existing existing,
                        Access access) {
  std::error_code error;
  if (existing == Existing::Keep && std::filesystem::exists(path, error)) {
    return fail(path.string() + ": already exists (give --force to replace it)");
  }
  if (access == Access::OwnerOnly) return write_private_file(path, content);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the test below.
  out.close();
  if (!out) return fail(path.string() + ": cannot be written");
  return {};
}

// A view, not a copy: `text` must outlive the span and stay unchanged.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace kelvo::release
