/*
 * Finds the folder for temporary files and creates folders and files under names not yet taken.
 * Failures carry the system's text for the error code.
 */
#include "platform/temp_folder.hpp"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>

#include "platform/wide_text.hpp"

namespace kelvo::platform {
namespace {

std::unexpected<Error> system_failure(DWORD code) { return fail(system_error_text(code)); }

}  // namespace

Result<std::filesystem::path> user_temp_folder() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return system_failure(GetLastError());
    // On success the length leaves out the terminating NUL and is below the buffer's size;
    // otherwise it is the size needed, and the loop asks again with more room.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(length + 1);
  }
}

Result<bool> create_new_folder(const std::filesystem::path& folder) {
  if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
  // Read at once, before another call can replace it.
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) return false;
  return system_failure(code);
}

Result<void> write_new_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  // CREATE_NEW fails when the name is taken; share mode 0 keeps others from opening the file until
  // it is closed.
  HANDLE handle =
      CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return system_failure(GetLastError());
  std::size_t written = 0;
  while (written < bytes.size()) {
    // WriteFile takes a 32-bit count, so long data goes in pieces of just under 2 GiB: 5 GiB needs
    // at least three calls.
    const DWORD chunk = static_cast<DWORD>(
        std::min<std::size_t>(bytes.size() - written, std::numeric_limits<DWORD>::max() / 2));
    DWORD count = 0;
    if (!WriteFile(handle, bytes.data() + written, chunk, &count, nullptr)) {
      // Saved before CloseHandle, which may set its own error.
      const DWORD code = GetLastError();
      CloseHandle(handle);
      return system_failure(code);
    }
    written += count;
  }
  if (!CloseHandle(handle)) return system_failure(GetLastError());
  return {};
}

}  // namespace kelvo::platform
