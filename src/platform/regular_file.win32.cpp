/*
 * Opens the file, checks type and size through the handle, then reads 64 KiB at a time to the end.
 * A file that grows past the limit during the read is refused as well.
 */
#include <windows.h>

#include "platform/regular_file.hpp"

namespace kelvo::platform {
namespace {

// Closes the handle on every return path. A failed CreateFileW gives INVALID_HANDLE_VALUE, not
// null, so that is the value to test.
struct Handle {
  HANDLE handle;
  ~Handle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

}  // namespace

std::expected<std::vector<std::uint8_t>, RegularFileFailure> read_regular_file(const std::filesystem::path& file,
                                                                              std::uint64_t max_bytes) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened; pipes and devices are told apart below.
  const Handle opened{CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (opened.handle == INVALID_HANDLE_VALUE) {
    // A folder and a file without read permission both report access denied, so the path is looked
    // up to tell them apart. The error code is read first, before the lookup can replace it.
    if (GetLastError() == ERROR_ACCESS_DENIED && std::filesystem::is_directory(file)) {
      return std::unexpected(RegularFileFailure::NotARegularFile);
    }
    return std::unexpected(RegularFileFailure::Unreadable);
  }
  if (GetFileType(opened.handle) != FILE_TYPE_DISK) return std::unexpected(RegularFileFailure::NotARegularFile);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(opened.handle, &size)) return std::unexpected(RegularFileFailure::Unreadable);
  if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes) return std::unexpected(RegularFileFailure::TooLarge);

  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  std::uint8_t buffer[1 << 16];
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(opened.handle, buffer, sizeof buffer, &count, nullptr)) return std::unexpected(RegularFileFailure::Unreadable);
    // A successful read of zero bytes marks the end of the file.
    if (count == 0) break;
    // Writers are admitted by the share mode, so the size checked above may be out of date.
    if (bytes.size() + count > max_bytes) return std::unexpected(RegularFileFailure::TooLarge);
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
  return bytes;
}

}  // namespace kelvo::platform
