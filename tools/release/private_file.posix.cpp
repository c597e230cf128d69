/*
 * Removes the old file, creates a new one and writes until all the content is out. The old file
 * goes first, so a later failure does not bring it back.
 */
#include "release/private_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvo::release {

Result<void> write_private_file(const std::filesystem::path& path, std::string_view content) {
  // Made anew, so an old file's wider permissions never carry over; 0600 from the first byte on.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return fail(path.string() + ": cannot be replaced: " + std::strerror(errno));
  }
  // O_EXCL makes the call fail if anything, even a symbolic link, has appeared at the path since
  // the unlink.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(path.string() + ": cannot be created: " + std::strerror(errno));
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first because close() may change errno.
      const int error = errno;
      ::close(fd);
      return fail(path.string() + ": cannot be written: " + std::strerror(error));
    }
    // write() may take only part of the data, so the loop goes on from there.
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on closing.
  if (::close(fd) != 0) return fail(path.string() + ": cannot be written: " + std::strerror(errno));
  return {};
}

}  // namespace kelvo::release
