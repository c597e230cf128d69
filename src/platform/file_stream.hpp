#pragma once

// A C stream on a file named by a path, for plain reading and writing of bytes. The path's own characters
// reach the system (UTF-16 on Windows) and no iostream is involved: on Windows those would link in the
// whole of the C++ locale machinery.

#include <cstdio>
#include <filesystem>
#include <memory>

namespace kelvo::platform {

struct FileStreamClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileStream = std::unique_ptr<std::FILE, FileStreamClose>;

enum class FileStreamMode { Read, Replace };  // binary; Replace creates the file or empties it

// Null when the file cannot be opened so. Processes this one starts do not inherit the stream.
[[nodiscard]] FileStream open_file_stream(const std::filesystem::path& path, FileStreamMode mode);

}  // namespace kelvo::platform
