/*
 * Finds the folder for temporary files and creates folders and files under names not yet taken.
 * Failures carry the system's text and error number.
 */
#include "platform/temp_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/environment.hpp"

namespace kelvo::platform {
namespace {

std::unexpected<Error> system_failure(int code) {
  return fail(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

}  // namespace

Result<std::filesystem::path> user_temp_folder() {
  const auto folder = environment_variable("TMPDIR");
  if (folder && !folder->empty()) return std::filesystem::path(*folder);
  return std::filesystem::path("/tmp");
}

Result<bool> create_new_folder(const std::filesystem::path& folder) {
  // Creation and the test for an existing name are one step, so of two processes trying the same
  // name only one gets true. Mode 0700 admits the owner alone.
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno == EEXIST) return false;
  return system_failure(errno);
}

Result<void> write_new_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  // O_EXCL refuses a name already taken, even by a symbolic link.
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) return system_failure(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // Saved before close, which may overwrite errno.
      const int code = errno;
      ::close(descriptor);
      return system_failure(code);
    }
    // A write may take fewer bytes than offered; the loop sends the rest.
    written += static_cast<std::size_t>(count);
  }
  // Some file systems report a failed write only here.
  if (::close(descriptor) != 0) return system_failure(errno);
  return {};
}

}  // namespace kelvo::platform
