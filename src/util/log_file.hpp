#pragma once

// A log file of bounded size: when a record would take it past its cap, the file becomes the one rotated
// file (its name + ".1", replacing the previous one) and a new file starts. Appending is safe from any thread.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::util {

class LogFile {
 public:
  // Opens a file for appending; null when it cannot. The program's opener keeps the file from the
  // processes it starts.
  using Opener = std::FILE* (*)(const std::filesystem::path& path);
  static std::FILE* open_for_appending(const std::filesystem::path& path);

  // Opens `path` for appending, creating its folder; fails when neither can be done.
  [[nodiscard]] static Result<std::unique_ptr<LogFile>> open(std::filesystem::path path, std::uintmax_t max_bytes,
                                                             Opener opener = open_for_appending);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends `line` and a line break and flushes them, so a crash loses nothing already logged.
  void append(std::string_view line);

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path rotated_path() const;

 private:
  LogFile(std::filesystem::path path, std::uintmax_t max_bytes, Opener opener)
      : path_(std::move(path)), max_bytes_(max_bytes), opener_(opener) {}
  bool reopen();
  void close();
  void rotate();

  std::mutex mutex_;
  std::filesystem::path path_;
  std::uintmax_t max_bytes_;
  std::uintmax_t size_ = 0;
  Opener opener_;
  std::FILE* out_ = nullptr;
};

}  // namespace kelvo::util
