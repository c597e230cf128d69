/*
 * Fills a buffer from the kernel's random source, over several calls if needed.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/random.hpp"

namespace kelvo::platform {

Result<void> fill_random(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t count = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (count < 0) {
      // A signal came before any byte was delivered, so the call is repeated.
      if (errno == EINTR) continue;
      return fail(std::string(std::strerror(errno)) + " (os error " + std::to_string(errno) + ")");
    }
    // A large request may come back short; the next call continues behind it.
    filled += static_cast<std::size_t>(count);
  }
  return {};
}

}  // namespace kelvo::platform
