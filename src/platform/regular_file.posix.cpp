/*
 * Opens the file, checks type and size, then reads 64 KiB at a time to the end. The checks use the
 * open descriptor, not the path, so they describe the very file that is read even if the path is
 * replaced meanwhile.
 */
#include "platform/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kelvo::platform {
namespace {

// Closes the descriptor on every return path; the -1 of a failed open is left alone. A copy would
// close it twice.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::expected<std::vector<std::uint8_t>, RegularFileFailure> read_regular_file(const std::filesystem::path& file,
                                                                              std::uint64_t max_bytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const Descriptor opened{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (opened.fd < 0) return std::unexpected(RegularFileFailure::Unreadable);
  struct stat status {};
  if (::fstat(opened.fd, &status) != 0) return std::unexpected(RegularFileFailure::Unreadable);
  if (!S_ISREG(status.st_mode)) return std::unexpected(RegularFileFailure::NotARegularFile);
  if (static_cast<std::uint64_t>(status.st_size) > max_bytes) return std::unexpected(RegularFileFailure::TooLarge);

  std::vector<std::uint8_t> bytes;
  // The size has passed the limit check, so this reserves at most `max_bytes`. It is only a
  // starting capacity: the loop decides how much is read.
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(opened.fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(RegularFileFailure::Unreadable);
    }
    if (count == 0) break;
    // The file may grow while it is read; the limit holds all the same.
    if (bytes.size() + static_cast<std::size_t>(count) > max_bytes) return std::unexpected(RegularFileFailure::TooLarge);
    // With a limit of 100 and 90 bytes held, a read of 20 has been refused before this point.
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
  return bytes;
}

}  // namespace kelvo::platform
