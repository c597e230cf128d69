#include "platform/file_stream.hpp"

namespace kelvo::platform {

FileStream open_file_stream(const std::filesystem::path& path, FileStreamMode mode) {
  // "e": opened with O_CLOEXEC.
  return FileStream(std::fopen(path.c_str(), mode == FileStreamMode::Read ? "rbe" : "wbe"));
}

}  // namespace kelvo::platform
