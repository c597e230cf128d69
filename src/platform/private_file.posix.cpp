#include <fcntl.h>
#include <unistd.h>

#include "platform/private_file.hpp"

namespace kelvo::platform {

std::FILE* open_private_for_appending(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "ab");
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace kelvo::platform
