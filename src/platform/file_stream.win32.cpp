#include "platform/file_stream.hpp"

namespace kelvo::platform {

FileStream open_file_stream(const std::filesystem::path& path, FileStreamMode mode) {
  // "N": the C runtime opens the handle as not inheritable.
  return FileStream(_wfopen(path.c_str(), mode == FileStreamMode::Read ? L"rbN" : L"wbN"));
}

}  // namespace kelvo::platform
